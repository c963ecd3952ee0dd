// SPDX-License-Identifier: MIT
// A session manager of the tests' own, speaking XSMP through libSM as a desktop's does, driven
// line by line on its standard input and telling on its standard output what the client did:
//   listening ADDRESS      first: the value for the client's SESSION_MANAGER
//   registered             a client registered
//   save-done 1|0          the client finished a save (with success or not)
//   interact-request       the client asked to talk to the user (granted at once)
//   interact-done 1|0      ... and finished (1: it asked to cancel the shutdown)
//   closed                 the client closed its connection
// Commands:
//   save global|local|both shutdown|checkpoint none|errors|any
//   cancel                 ShutdownCancelled, after a shutdown's save
//   die                    Die
// After a checkpoint's save-done the probe sends SaveComplete, as a session manager does once
// every client has saved. It ends when its input ends.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

SmsConn client = nullptr;
IceConn clientIce = nullptr;
bool checkpointPending = false;

void Say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Bool AnyHost(char *) {
    return True; // the client runs as the same user in the same private session
}

// A lost client must not end the probe (libICE's default handler exits).
void IgnoreIoError(IceConn) {}

Status RegisterClient(SmsConn connection, SmPointer, char *previousId) {
    std::free(previousId);
    SmsRegisterClientReply(connection, SmsGenerateClientID(connection));
    Say("registered");
    return 1;
}

void InteractRequest(SmsConn connection, SmPointer, int) {
    Say("interact-request");
    SmsInteract(connection);
}

void InteractDone(SmsConn, SmPointer, Bool cancelShutdown) {
    Say(std::string("interact-done ") + (cancelShutdown ? "1" : "0"));
}

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void Phase2Request(SmsConn connection, SmPointer) {
    SmsSaveYourselfPhase2(connection);
}

void SaveYourselfDone(SmsConn connection, SmPointer, Bool success) {
    Say(std::string("save-done ") + (success ? "1" : "0"));
    if (checkpointPending)
        SmsSaveComplete(connection);
    checkpointPending = false;
}

void CloseConnection(SmsConn connection, SmPointer, int count, char **reasons) {
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(connection);
    SmsCleanUp(connection);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    client = nullptr;
    clientIce = nullptr;
    Say("closed");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp **properties) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char **names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn connection, SmPointer) {
    SmsReturnProperties(connection, 0, nullptr);
}

Status NewClient(SmsConn connection, SmPointer, unsigned long *mask, SmsCallbacks *callbacks,
                 char **) {
    client = connection;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = Phase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

int Choice(const std::string &word, const std::vector<std::string> &words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (word == words[i])
            return static_cast<int>(i);
    return -1;
}

// False for a line the probe does not understand.
bool Command(const std::string &line) {
    std::istringstream words(line);
    std::string command, type, kind, style;
    words >> command >> type >> kind >> style;
    if (!client)
        return command.empty();
    if (command == "save") {
        const int saveType = Choice(type, {"global", "local", "both"});
        const int shutdown = Choice(kind, {"checkpoint", "shutdown"});
        const int interact = Choice(style, {"none", "errors", "any"});
        if (saveType < 0 || shutdown < 0 || interact < 0)
            return false;
        checkpointPending = shutdown == 0;
        SmsSaveYourself(client, saveType, shutdown, interact, False);
    } else if (command == "cancel") {
        SmsShutdownCancelled(client);
    } else if (command == "die") {
        SmsDie(client);
    } else {
        return command.empty();
    }
    IceFlush(SmsGetIceConnection(client));
    return true;
}

} // namespace

int main() {
    char error[256] = {};
    IceSetIOErrorHandler(IgnoreIoError);
    if (!SmsInitialize("quorlin-tests", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listenCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char *address = IceComposeNetworkIdList(listenCount, listeners);
    Say(std::string("listening ") + address);
    std::free(address);

    std::string input;
    for (;;) {
        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < listenCount; ++i)
            watched.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        if (clientIce)
            watched.push_back({IceConnectionNumber(clientIce), POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0)
            return 1;
        if (watched[0].revents) {
            char chunk[256];
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                IceFreeListenObjs(listenCount, listeners); // takes the sockets' files away
                return 0;
            }
            input.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                if (!Command(input.substr(0, end)))
                    std::fprintf(stderr, "not understood: %s\n", input.substr(0, end).c_str());
                input.erase(0, end + 1);
            }
        }
        for (int i = 0; i < listenCount; ++i) {
            if (!watched[static_cast<std::size_t>(i) + 1].revents)
                continue;
            IceAcceptStatus status;
            IceConn accepted = IceAcceptConnection(listeners[i], &status);
            if (!accepted)
                continue;
            // The connection's set-up is answered message by message, here and below.
            while (IceConnectionStatus(accepted) == IceConnectPending)
                IceProcessMessages(accepted, nullptr, nullptr);
            if (IceConnectionStatus(accepted) == IceConnectAccepted)
                clientIce = accepted;
            else
                IceCloseConnection(accepted);
        }
        if (clientIce && watched.back().fd == IceConnectionNumber(clientIce) &&
            watched.back().revents) {
            IceConn connection = clientIce;
            const IceProcessMessagesStatus status =
                IceProcessMessages(connection, nullptr, nullptr);
            // A connection closed by its client was freed by libICE on the way out.
            if (status == IceProcessMessagesIOError) {
                if (client)
                    SmsCleanUp(client);
                IceSetShutdownNegotiation(connection, False);
                IceCloseConnection(connection);
            }
            if (status != IceProcessMessagesSuccess && clientIce) {
                client = nullptr;
                clientIce = nullptr;
                Say("closed");
            }
        }
    }
}
