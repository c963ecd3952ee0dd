// SPDX-License-Identifier: MIT
#include "sound/mpg123_decoder.h"

#include "sound/media_player.h"
#include "sound/sound_file_checks.h"

#include <mpg123.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

namespace sound {
namespace {

using Decoder = std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)>;

// libmpg123 reading on where it stopped, seeking only where the output asks for other frames.
class DecodedAsPlayed final : public PcmRest {
public:
    DecodedAsPlayed(Decoder &&decoder, std::size_t at, int channels)
        : decoder_(std::move(decoder))
        , at_(at)
        , channels_(static_cast<std::size_t>(channels)) {}

    void Read(std::size_t from, std::size_t count, std::int16_t *out) override {
        const std::lock_guard lock(mutex_);
        if (from >= recentFrom_ && from + count <= recentFrom_ + recent_.size() / channels_) {
            std::copy_n(recent_.begin() +
                            static_cast<std::ptrdiff_t>((from - recentFrom_) * channels_),
                        count * channels_, out);
            return;
        }
        std::size_t done = 0;
        if (at_ == from || mpg123_seek(decoder_.get(), static_cast<off_t>(from), SEEK_SET) >= 0) {
            at_ = from;
            while (done < count) {
                std::size_t bytes = 0;
                const int result =
                    mpg123_read(decoder_.get(), out + done * channels_,
                                (count - done) * channels_ * sizeof(std::int16_t), &bytes);
                done += bytes / sizeof(std::int16_t) / channels_;
                if (result != MPG123_OK || bytes == 0) {
                    break;
                }
            }
        }
        std::fill(out + done * channels_, out + count * channels_, std::int16_t{0});
        at_ = done == count ? from + count : std::numeric_limits<std::size_t>::max();
        Keep(from, out, count);
    }

private:
    // The last second or so decoded, for a fade-out over what the server still holds.
    void Keep(std::size_t from, const std::int16_t *frames, std::size_t count) {
        constexpr std::size_t keptSamples = 96000 * 2;
        if (from != recentFrom_ + recent_.size() / channels_) {
            recent_.clear();
            recentFrom_ = from;
        }
        recent_.insert(recent_.end(), frames, frames + count * channels_);
        if (recent_.size() > keptSamples) {
            const std::size_t drop = (recent_.size() - keptSamples) / channels_ * channels_;
            recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(drop));
            recentFrom_ += drop / channels_;
        }
    }

    std::mutex mutex_;
    Decoder decoder_;
    std::size_t at_; // where the decoder is
    const std::size_t channels_;
    std::size_t recentFrom_ = 0;
    std::vector<std::int16_t> recent_;
};

// A long sound's length comes from its LAME or Xing tag, exact, or, without one, from the size
// of the file: a scan of all its frames would hold up the start for a quarter of a second. An
// estimate that is short cuts the end; one that is long adds silence.
Pcm Streamed(Pcm &&pcm, Decoder &&decoder, const std::filesystem::path &path) {
    const std::size_t kept = pcm.samples.size() / pcm.channels;
    const off_t frames = mpg123_length(decoder.get());
    if (frames < static_cast<off_t>(kept)) {
        FailOnSoundFile("提示音文件已损坏，无法解码", path);
    }
    pcm.samples.resize(kept * pcm.channels);
    pcm.frames = static_cast<std::size_t>(frames);
    pcm.rest = std::make_unique<DecodedAsPlayed>(std::move(decoder), kept, pcm.channels);
    return pcm;
}

Decoder NewDecoder() {
    int error = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &error), &mpg123_delete);
    if (!decoder) {
        throw EMCIDeviceError(std::string("无法启动 MP3 解码器，提醒将改用系统铃声。(原因：") +
                              mpg123_plain_strerror(error) + ")");
    }
    mpg123_handle *const mh = decoder.get();
    // Quiet keeps damaged frames from printing to stderr. Gapless drops the encoder's delay and
    // padding, which would otherwise put a silent gap into every repetition of the sound.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // A long sound seeks where it resumes or repeats. A Layer III frame can draw on the bits of
    // several frames before it, and low-bitrate frames on many: with libmpg123's default
    // warm-up a seek into a quiet VBR stretch gave up to 0.13 s of silence and wrong samples. 16
    // frames (0.4 s decoded and dropped, under a millisecond) made every seek exact.
    mpg123_param(mh, MPG123_PREFRAMES, 16, 0.0);
    // Signed 16-bit at the file's own rate and channel count: the outputs play that as it is.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    return decoder;
}

} // namespace

Pcm DecodeMp3(const std::filesystem::path &path, std::chrono::milliseconds kept) {
    CheckSoundFile(path);

    Decoder decoder = NewDecoder();
    mpg123_handle *const mh = decoder.get();
#ifdef _WIN32
    const std::string name = Utf8(path); // libmpg123 takes UTF-8 names on Windows
#else
    const std::string name = path.native();
#endif
    if (mpg123_open(mh, name.c_str()) != MPG123_OK) {
        FailOnSoundFile("无法读取提示音文件", path);
    }

    Pcm pcm;
    int encoding = 0;
    // Finding no valid MPEG audio frame is what makes this fail.
    if (mpg123_getformat(mh, &pcm.rate, &pcm.channels, &encoding) != MPG123_OK) {
        FailOnSoundFile("提示音文件不是 MP3 音频", path);
    }
    // Lock the output to the first frame's format; a stream that changes it midway then fails
    // to decode instead of coming out at the wrong speed.
    mpg123_format_none(mh);
    mpg123_format(mh, pcm.rate, pcm.channels, encoding);

    constexpr std::size_t chunk = 64 * 1024; // samples per read
    const auto keptSamples =
        static_cast<std::size_t>(pcm.rate * kept.count() / 1000 * pcm.channels);
    for (;;) {
        const std::size_t used = pcm.samples.size();
        if (used >= keptSamples) {
            return Streamed(std::move(pcm), std::move(decoder), path);
        }
        pcm.samples.resize(used + chunk);
        std::size_t bytes = 0;
        const int result =
            mpg123_read(mh, pcm.samples.data() + used, chunk * sizeof(std::int16_t), &bytes);
        pcm.samples.resize(used + bytes / sizeof(std::int16_t));
        if (result == MPG123_DONE) {
            break;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            FailOnSoundFile("提示音文件已损坏，无法解码", path);
        }
    }
    pcm.samples.resize(pcm.samples.size() / pcm.channels * pcm.channels);
    pcm.frames = pcm.samples.size() / pcm.channels;
    // Under a millisecond of sound could not show a position below its length while playing.
    if (pcm.frames * 1000 / pcm.rate == 0) {
        FailOnSoundFile("提示音文件里没有声音", path);
    }
    return pcm;
}

} // namespace sound
