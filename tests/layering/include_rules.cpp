// SPDX-License-Identifier: MIT
// Which room of the source tree may include what. The rooms below the front ends build and are
// tested with no toolkit and no desktop, and each front end stays thin, so:
// - schedule/ includes the standard library and its own headers only;
// - window_logic/ adds schedule/ and the sound's interface (sound/media_player.h), no toolkit,
//   no platform header;
// - sound/ adds the libraries it loads itself, each in the one file that binds it (mpg123,
//   SDL's audio, PulseAudio), the system's loader of those libraries and the time type
//   PulseAudio's timers take; no toolkit, no window system, no header of Windows' user interface
//   or multimedia, none of a front end;
// - app/ and win32/ never include each other, nor the other's toolkit.
//
// Usage: include_rules ROOT             reports every include that breaks a rule
//        include_rules --fixture ROOT   checks that exactly the lines marked "// breach" do

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The C++20 standard library's headers.
// clang-format off
const std::set<std::string, std::less<>> StandardHeaders = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype",
    "cerrno", "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath",
    "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine", "csetjmp",
    "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar",
    "cwchar", "cwctype", "deque", "exception", "execution", "filesystem", "format", "forward_list",
    "fstream", "functional", "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream",
    "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory", "memory_resource",
    "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue", "random", "ranges",
    "ratio", "regex", "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location",
    "span", "sstream", "stack", "stdexcept", "stop_token", "streambuf", "string", "string_view",
    "syncstream", "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo",
    "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector", "version"};
// clang-format on

// The headers from outside the standard library that sound/ may include, each in these files
// only: every library is bound in one place, and the rest of sound/ sees the binding.
struct Outside {
    std::string_view header; // a name, or a folder ending in '/'
    std::vector<std::string_view> files;
};
const std::vector<Outside> SoundOutside = {
    {"mpg123.h", {"sound/mpg123_decoder.cpp"}},
    {"SDL.h", {"sound/sdl_library.h"}},
    {"pulse/", {"sound/pulse_library.h"}},
    {"dlfcn.h", {"sound/dynamic_library.cpp", "sound/sdl_output.cpp"}},
    {"windows.h", {"sound/dynamic_library.cpp"}}, // LoadLibrary, as dlopen on Linux
    {"sys/time.h", {"sound/pulse_output.cpp"}},
};

struct Include {
    std::string file; // relative to the root, with '/'
    int line;
    std::string name;
    bool angled;
    bool markedBreach;
};

std::string RoomOf(const std::string &relative) {
    return relative.substr(0, relative.find('/'));
}

// Where a quoted include lands, relative to the root (which is lexically normal): beside the
// file when it is there or the name starts with '.', else from the root, the project's include
// folder.
std::string Target(const fs::path &root, const Include &include) {
    const fs::path beside = (root / include.file).parent_path() / include.name;
    if (include.name.starts_with('.') || fs::exists(beside))
        return beside.lexically_normal().lexically_relative(root).generic_string();
    return fs::path(include.name).lexically_normal().generic_string();
}

bool SoundMayInclude(const Include &include) {
    return std::any_of(SoundOutside.begin(), SoundOutside.end(), [&](const Outside &outside) {
        const bool named = outside.header.ends_with('/') ? include.name.starts_with(outside.header)
                                                         : include.name == outside.header;
        return named && std::find(outside.files.begin(), outside.files.end(), include.file) !=
                            outside.files.end();
    });
}

bool IsQtHeader(const std::string &name) {
    return name.starts_with("Qt") ||
           (name.size() > 1 && name[0] == 'Q' && std::isupper(static_cast<unsigned char>(name[1])));
}

// Why the include breaks its room's rule, or nothing when it keeps it.
std::optional<std::string> Breach(const fs::path &root, const Include &include) {
    const std::string room = RoomOf(include.file);
    const bool below = room == "schedule" || room == "window_logic" || room == "sound";
    if (include.angled) {
        if (StandardHeaders.contains(include.name))
            return std::nullopt;
        if (room == "sound" && SoundMayInclude(include))
            return std::nullopt;
        if (below)
            return room + "/ includes no header from outside the project but the standard " +
                   "library's" +
                   (room == "sound" ? " and its libraries', each in its binding" : "");
        if (room == "win32" && IsQtHeader(include.name))
            return std::string("win32/ includes no Qt header");
        return std::nullopt;
    }
    const std::string target = Target(root, include);
    const std::string into = RoomOf(target);
    if (into == room)
        return std::nullopt;
    if (room == "schedule")
        return "schedule/ includes nothing outside itself, here " + target;
    if (room == "window_logic" && into != "schedule" && target != "sound/media_player.h")
        return "window_logic/ includes schedule/ and sound/media_player.h only, here " + target;
    if (room == "sound")
        return "sound/ includes nothing outside itself, here " + target;
    if ((room == "app" && into == "win32") || (room == "win32" && into == "app"))
        return room + "/ and " + into + "/ never include each other, here " + target;
    return std::nullopt;
}

std::vector<Include> IncludesOf(const fs::path &root, const fs::path &file) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"](.*))");
    std::vector<Include> includes;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::smatch match;
        if (std::regex_search(text, match, directive))
            includes.push_back({file.lexically_relative(root).generic_string(), line, match[2],
                                match[1] == "<",
                                match[3].str().find("// breach") != std::string::npos});
    }
    return includes;
}

std::vector<fs::path> SourcesUnder(const fs::path &root) {
    std::vector<fs::path> files;
    for (const char *room : {"schedule", "window_logic", "sound", "app", "win32"}) {
        if (!fs::is_directory(root / room))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(root / room)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char **argv) {
    const bool fixture = argc == 3 && std::string_view(argv[1]) == "--fixture";
    if (argc != 2 && !fixture) {
        std::cerr << "usage: include_rules [--fixture] ROOT\n";
        return 2;
    }
    const fs::path root = fs::absolute(argv[argc - 1]).lexically_normal();
    const std::vector<fs::path> files = SourcesUnder(root);
    if (files.empty()) {
        std::cerr << root.string() << ": no sources found\n";
        return 2;
    }
    int faults = 0;
    int breaches = 0;
    for (const fs::path &file : files) {
        for (const Include &include : IncludesOf(root, file)) {
            const std::optional<std::string> breach = Breach(root, include);
            breaches += breach.has_value();
            const std::string where =
                include.file + ":" + std::to_string(include.line) + ": " + include.name;
            if (breach) {
                std::cout << where << ": " << *breach
                          << (fixture && include.markedBreach ? " (planted)" : "") << '\n';
                faults += !(fixture && include.markedBreach);
            } else if (fixture && include.markedBreach) {
                std::cout << where << ": a breach that was let through\n";
                ++faults;
            }
        }
    }
    if (fixture && breaches == 0) {
        std::cout << "the fixture holds no breach\n";
        return 1;
    }
    if (faults == 0 && fixture)
        std::cout << "every planted breach is found, and nothing else\n";
    else if (faults == 0)
        std::cout << files.size() << " files keep their rooms' include rules\n";
    return faults == 0 ? 0 : 1;
}
