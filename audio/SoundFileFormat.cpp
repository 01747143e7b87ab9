/*
 * Describes sound formats from two tables keyed by libsndfile's codes: a lookup masks the combined
 * code down to its container or encoding part and scans for the row. The leading rows of each
 * table are also the names that can be turned back into codes, so the order of rows carries
 * meaning. The width in an encoding's row sets the full scale, and with it the factor by which the
 * quantizer converts between formats.
 */
#include "SoundFileFormat.h"

#include <sndfile.h>

namespace kestrin {
namespace {

struct Named {
    int code;
    const char* name;
};

// The containers --format offers (the first five) and the others libsndfile reads, by name.
constexpr Named kContainers[] = {
    {SF_FORMAT_WAV, "wav"},     {SF_FORMAT_FLAC, "flac"}, {SF_FORMAT_AIFF, "aiff"},
    {SF_FORMAT_RF64, "rf64"},   {SF_FORMAT_W64, "w64"},   {SF_FORMAT_CAF, "caf"},
    {SF_FORMAT_WAVEX, "wavex"}, {SF_FORMAT_AU, "au"},     {SF_FORMAT_OGG, "ogg"},
    {SF_FORMAT_MPEG, "mpeg"},   {SF_FORMAT_NIST, "nist"}, {SF_FORMAT_IRCAM, "ircam"},
    {SF_FORMAT_VOC, "voc"},     {SF_FORMAT_PAF, "paf"},   {SF_FORMAT_SVX, "svx"},
    {SF_FORMAT_MAT4, "mat4"},   {SF_FORMAT_MAT5, "mat5"}, {SF_FORMAT_PVF, "pvf"},
    {SF_FORMAT_XI, "xi"},       {SF_FORMAT_HTK, "htk"},   {SF_FORMAT_SDS, "sds"},
    {SF_FORMAT_AVR, "avr"},     {SF_FORMAT_SD2, "sd2"},   {SF_FORMAT_WVE, "wve"},
    {SF_FORMAT_MPC2K, "mpc2k"}, {SF_FORMAT_RAW, "raw"},
};
constexpr int kOfferedContainers = 6; // wav .. caf

struct Encoding {
    int code;
    const char* name;
    SampleKind kind;
    int bits; // integer units' width, or the float's precision
};

// For companded and ADPCM rows the width is that of the decoded values, not of the stored ones:
// ulaw has 16, and so has nms-adpcm-24.
constexpr Encoding kEncodings[] = {
    {SF_FORMAT_PCM_16, "pcm16", SampleKind::Integer, 16},
    {SF_FORMAT_PCM_24, "pcm24", SampleKind::Integer, 24},
    {SF_FORMAT_PCM_32, "pcm32", SampleKind::Integer, 32},
    {SF_FORMAT_FLOAT, "float", SampleKind::Float, 24},
    {SF_FORMAT_DOUBLE, "double", SampleKind::Float, 53},
    {SF_FORMAT_PCM_U8, "pcm8", SampleKind::Integer, 8},
    {SF_FORMAT_PCM_S8, "pcm8", SampleKind::Integer, 8},
    {SF_FORMAT_ULAW, "ulaw", SampleKind::Integer, 16},
    {SF_FORMAT_ALAW, "alaw", SampleKind::Integer, 16},
    {SF_FORMAT_IMA_ADPCM, "ima-adpcm", SampleKind::Integer, 16},
    {SF_FORMAT_MS_ADPCM, "ms-adpcm", SampleKind::Integer, 16},
    {SF_FORMAT_GSM610, "gsm610", SampleKind::Integer, 16},
    {SF_FORMAT_VOX_ADPCM, "vox-adpcm", SampleKind::Integer, 16},
    {SF_FORMAT_NMS_ADPCM_16, "nms-adpcm-16", SampleKind::Integer, 16},
    {SF_FORMAT_NMS_ADPCM_24, "nms-adpcm-24", SampleKind::Integer, 16},
    {SF_FORMAT_NMS_ADPCM_32, "nms-adpcm-32", SampleKind::Integer, 16},
    {SF_FORMAT_G721_32, "g721-32", SampleKind::Integer, 16},
    {SF_FORMAT_G723_24, "g723-24", SampleKind::Integer, 16},
    {SF_FORMAT_G723_40, "g723-40", SampleKind::Integer, 16},
    {SF_FORMAT_DWVW_12, "dwvw-12", SampleKind::Integer, 12},
    {SF_FORMAT_DWVW_16, "dwvw-16", SampleKind::Integer, 16},
    {SF_FORMAT_DWVW_24, "dwvw-24", SampleKind::Integer, 24},
    {SF_FORMAT_DWVW_N, "dwvw-n", SampleKind::Integer, 32},
    {SF_FORMAT_DPCM_8, "dpcm8", SampleKind::Integer, 8},
    {SF_FORMAT_DPCM_16, "dpcm16", SampleKind::Integer, 16},
    {SF_FORMAT_ALAC_16, "alac16", SampleKind::Integer, 16},
    {SF_FORMAT_ALAC_20, "alac20", SampleKind::Integer, 20},
    {SF_FORMAT_ALAC_24, "alac24", SampleKind::Integer, 24},
    {SF_FORMAT_ALAC_32, "alac32", SampleKind::Integer, 32},
    {SF_FORMAT_VORBIS, "vorbis", SampleKind::Float, 53},
    {SF_FORMAT_OPUS, "opus", SampleKind::Float, 53},
    {SF_FORMAT_MPEG_LAYER_I, "mp1", SampleKind::Float, 53},
    {SF_FORMAT_MPEG_LAYER_II, "mp2", SampleKind::Float, 53},
    {SF_FORMAT_MPEG_LAYER_III, "mp3", SampleKind::Float, 53},
};
// The cut falls between the two pcm8 rows, so the name pcm8 gives the unsigned code.
constexpr int kOfferedEncodings = 6; // pcm16 .. pcm8 (unsigned in WAV, signed elsewhere)

const Encoding* FindEncoding(int code) {
    for (const Encoding& e : kEncodings) {
        // The table holds bare encoding codes, so the container bits must go first: WAV and FLAC
        // with PCM_16 find the same row.
        if (e.code == (code & SF_FORMAT_SUBMASK)) {
            return &e;
        }
    }
    return nullptr;
}

} // namespace

std::string SoundFileFormat::ContainerName() const {
    for (const Named& c : kContainers) {
        if (c.code == (code & SF_FORMAT_TYPEMASK)) {
            return c.name;
        }
    }
    return "unknown";
}

std::string SoundFileFormat::SampleFormatName() const {
    const Encoding* e = FindEncoding(code);
    return e != nullptr ? e->name : "unknown";
}

SampleKind SoundFileFormat::Kind() const {
    const Encoding* e = FindEncoding(code);
    // Float for an unknown encoding agrees with the fallbacks below, 0 integer bits, 53 bits of
    // precision and full scale 1.0; they must change together.
    return e != nullptr ? e->kind : SampleKind::Float;
}

int SoundFileFormat::IntegerBits() const {
    const Encoding* e = FindEncoding(code);
    // Besides 8, 16, 24 and 32 this can be 12 (dwvw-12) or 20 (alac20). The reader shifts
    // libsndfile's left-justified integers right by 32 minus this, 12 places for alac20; it
    // handles floats before that, so the 0 never becomes a shift by 32.
    return e != nullptr && e->kind == SampleKind::Integer ? e->bits : 0;
}

int SoundFileFormat::PrecisionBits() const {
    const Encoding* e = FindEncoding(code);
    return e != nullptr ? e->bits : 53;
}

double SoundFileFormat::FullScale() const {
    const int bits = IntegerBits();
    double scale = 1.0;
    // One doubling for each bit after the first: 16 bits give 32768, 24 give 8388608. With 0 bits
    // the loop does not run and the floats' 1.0 stands.
    for (int i = 1; i < bits; ++i) {
        scale *= 2.0;
    }
    return scale;
}

std::optional<int> ContainerCode(const std::string& name) {
    // Stops before the rows that are only read, so "ogg", which ContainerName() can return, gives
    // nullopt here. The match is exact, case included.
    for (int i = 0; i < kOfferedContainers; ++i) {
        if (name == kContainers[i].name) {
            return kContainers[i].code;
        }
    }
    return std::nullopt;
}

std::optional<int> SampleFormatCode(const std::string& name) {
    for (int i = 0; i < kOfferedEncodings; ++i) {
        if (name == kEncodings[i].name) {
            return kEncodings[i].code;
        }
    }
    return std::nullopt;
}

std::string ContainerNames() {
    std::string out;
    for (int i = 0; i < kOfferedContainers; ++i) {
        out += (i == 0 ? "" : ", ") + std::string(kContainers[i].name);
    }
    return out;
}

std::string SampleFormatNames() {
    std::string out;
    for (int i = 0; i < kOfferedEncodings; ++i) {
        out += (i == 0 ? "" : ", ") + std::string(kEncodings[i].name);
    }
    return out;
}

bool CanWrite(int code, int channels, int samplesPerSec) {
    // Zeroed so that the fields not set below hold no stray values; code must carry container and
    // encoding together.
    SF_INFO info{};
    info.format = code;
    info.channels = channels;
    info.samplerate = samplesPerSec;
    return sf_format_check(&info) == SF_TRUE;
}

std::size_t PlainSampleBytes(int code) {
    const int major = code & SF_FORMAT_TYPEMASK;
    // The encoding alone does not decide: FLAC with PCM_16 has the same subtype as WAV, but its
    // samples are stored compressed.
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_W64 &&
        major != SF_FORMAT_RF64 && major != SF_FORMAT_AIFF) {
        return 0;
    }
    switch (code & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
        return 4;
    // 8-bit PCM and floats end here too and go through libsndfile's conversion. The reader unpacks
    // a nonzero width other than 2 or 3 as 4 bytes, so a new width needs its own case there.
    default:
        return 0;
    }
}

} // namespace kestrin
