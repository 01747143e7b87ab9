// The floor of `kestrin-cli filter` on a compressed sound file: what libsndfile alone takes
// to decode its input and to encode its output, in blocks of the frames the filter reads at
// a time, at libsndfile's default settings (as the filter leaves them), with nothing in
// between, and the output synced to its disk as the filter's is. A codec's cost follows the signal
// (the filtered samples are quieter than the input, and cheaper to encode), so the encoding is of
// the samples the filter wrote.
//
// Usage: kestrin_sound_codec_floor IN SAMPLES OUT
//   decodes IN (timed), reads SAMPLES into memory (not timed), encodes them into OUT in
//   SAMPLES' format and syncs it (timed), and prints the two timed parts' sum in milliseconds.
//   kestrin_sound_codec_floor IN - OUT encodes IN's own samples.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr sf_count_t kBlockFrames = sf_count_t{1} << 14; // FilterSoundStream's block

SNDFILE* OpenOrSay(const char* path, int mode, SF_INFO& info) {
    SNDFILE* f = sf_open(path, mode, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "kestrin_sound_codec_floor: %s: %s\n", path, sf_strerror(nullptr));
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestrin_sound_codec_floor IN SAMPLES|- OUT\n");
        return 2;
    }
    const bool own = std::strcmp(argv[2], "-") == 0;
    const char* samplesPath = own ? argv[1] : argv[2];
    SF_INFO sInfo{};
    SNDFILE* s = OpenOrSay(samplesPath, SFM_READ, sInfo);
    if (s == nullptr) {
        return 1;
    }
    std::vector<int> all;
    std::vector<int> block(static_cast<std::size_t>(kBlockFrames * sInfo.channels));
    for (sf_count_t n; (n = sf_readf_int(s, block.data(), kBlockFrames)) > 0;) {
        all.insert(all.end(), block.begin(), block.begin() + n * sInfo.channels);
    }
    sf_close(s);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    SF_INFO inInfo{};
    SNDFILE* in = OpenOrSay(argv[1], SFM_READ, inInfo);
    if (in == nullptr) {
        return 1;
    }
    std::vector<int> decoded(static_cast<std::size_t>(kBlockFrames * inInfo.channels));
    while (sf_readf_int(in, decoded.data(), kBlockFrames) > 0) {
    }
    sf_close(in);

    SF_INFO outInfo{};
    outInfo.format = sInfo.format;
    outInfo.channels = sInfo.channels;
    outInfo.samplerate = sInfo.samplerate;
    SNDFILE* out = OpenOrSay(argv[3], SFM_WRITE, outInfo);
    if (out == nullptr) {
        return 1;
    }
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const auto channels = static_cast<std::size_t>(sInfo.channels);
    const std::size_t frames = all.size() / channels;
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
        const std::size_t n = std::min<std::size_t>(kBlockFrames, frames - at);
        sf_writef_int(out, all.data() + at * channels, static_cast<sf_count_t>(n));
    }
    int closed = sf_close(out);
    // Synced, as the filter's replacing sink syncs what it writes before it is in place.
    const int fd = ::open(argv[3], O_RDONLY);
    closed |= fd < 0 || ::fsync(fd) != 0;
    if (fd >= 0) {
        ::close(fd);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.1f\n", ms);
    return closed == 0 ? 0 : 1;
}
