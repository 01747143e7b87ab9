// The floor of `kestrin-cli filter` on a compressed sound file: libsndfile alone decoding
// the input and encoding the same samples into the same format, in blocks of the frames
// the filter reads at a time, at libsndfile's default settings (as the filter leaves
// them), with nothing in between. bench/run.sh times it beside the filter.
// Usage: kestrin_sound_codec_floor IN OUT

#include <cstdio>
#include <sndfile.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrin_sound_codec_floor IN OUT\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* in = sf_open(argv[1], SFM_READ, &info);
    if (in == nullptr) {
        std::fprintf(stderr, "kestrin_sound_codec_floor: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    SF_INFO outInfo{};
    outInfo.format = info.format;
    outInfo.channels = info.channels;
    outInfo.samplerate = info.samplerate;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &outInfo);
    if (out == nullptr) {
        std::fprintf(stderr, "kestrin_sound_codec_floor: %s: %s\n", argv[2], sf_strerror(nullptr));
        sf_close(in);
        return 1;
    }
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    constexpr sf_count_t kBlockFrames = sf_count_t{1} << 14; // FilterSoundStream's block
    std::vector<int> block(static_cast<std::size_t>(kBlockFrames * info.channels));
    for (sf_count_t n; (n = sf_readf_int(in, block.data(), kBlockFrames)) > 0;) {
        sf_writef_int(out, block.data(), n);
    }
    sf_close(in);
    return sf_close(out) == 0 ? 0 : 1;
}
