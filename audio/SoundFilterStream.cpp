#include "SoundFilterStream.h"

#include "SoundFileWriter.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sndfile.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestrin {
namespace {

bool Writable(int code) {
    const int sub = code & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 ||
           sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
           sub == SF_FORMAT_DOUBLE;
}

// The encoding nearest to the input's that plain PCM or float offers.
int NearestEncoding(const SoundFileFormat& input) {
    if (Writable(input.code)) {
        return input.code & SF_FORMAT_SUBMASK;
    }
    if (input.Kind() == SampleKind::Float) {
        return SF_FORMAT_FLOAT;
    }
    const int bits = input.IntegerBits();
    return bits <= 16 ? SF_FORMAT_PCM_16 : bits <= 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
}

// 8-bit PCM is unsigned in WAV and its kin, signed elsewhere.
int EightBitFor(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                   major == SF_FORMAT_W64
               ? SF_FORMAT_PCM_U8
               : SF_FORMAT_PCM_S8;
}

} // namespace

OutputFormatChoice ResolveOutputFormat(const SoundFileFormat& input,
                                       const SoundFilterOptions& options) {
    SoundFileFormat out = input;
    out.frames.reset();
    int major = options.container.value_or(input.code & SF_FORMAT_TYPEMASK);
    if (options.container && major == SF_FORMAT_WAV && input.channels > 2) {
        major = SF_FORMAT_WAVEX; // more than two channels want their speaker positions told
    }
    int sub = options.sampleFormat.value_or(NearestEncoding(input));
    if (!options.sampleFormat && major == SF_FORMAT_FLAC &&
        !CanWrite(major | sub, out.channels, out.samplesPerSec)) {
        // FLAC holds integers up to 24 bits: a wider or float input, asked into FLAC, takes 24.
        sub = SF_FORMAT_PCM_24;
    }
    if (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8) {
        sub = EightBitFor(major);
    }
    out.code = major | sub;
    if (!options.container && !CanWrite(out.code, out.channels, out.samplesPerSec)) {
        // A container libsndfile reads but does not write with these samples: WAV, which
        // takes every channel count, width and rate.
        out.code = (out.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) |
                   (sub == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : sub);
    }
    if (!CanWrite(out.code, out.channels, out.samplesPerSec)) {
        return {std::nullopt, out.ContainerName() + " cannot hold " + std::to_string(out.channels) +
                                  " channels of " + out.SampleFormatName() + " samples at " +
                                  std::to_string(out.samplesPerSec) + " Hz"};
    }
    return {out, {}};
}

namespace {

// Blocks shorter than this are worked on the calling thread: the hand-over would cost more
// than the work it moves.
constexpr std::size_t kBesideFrames = 1024;

// Work on blocks beside the calling thread, in the order they are submitted, in stages
// (each block goes through stage 0, then stage 1 ...), each stage on a thread of its own,
// round kSlots slots: while the caller reads block k + 5, the stages have blocks k to k + 4.
// Without threads (short blocks, one hardware thread, none to be had), a block goes through every
// stage where it is submitted: the same calls in the same order either way.
class CBlockWorker {
public:
    static constexpr std::size_t kSlots = 6;
    using Stage = std::function<void(std::size_t)>;

    CBlockWorker(std::vector<Stage> stages, bool beside)
        : m_stages(std::move(stages)), m_done(m_stages.size(), 0),
          m_wake(std::make_unique<std::condition_variable[]>(m_stages.size() + 1)) {
        if (!beside || std::thread::hardware_concurrency() < 2) {
            return;
        }
        try {
            for (std::size_t s = 0; s < m_stages.size(); ++s) {
                m_threads.emplace_back([this, s] { Run(s); });
            }
        } catch (const std::system_error&) {
            // Fewer threads than stages: the work stays with the caller.
            Stop();
        }
    }
    ~CBlockWorker() { Stop(); }
    CBlockWorker(const CBlockWorker&) = delete;
    CBlockWorker& operator=(const CBlockWorker&) = delete;

    std::size_t Producing() const { return m_submitted % kSlots; }
    bool Full() const { return m_submitted - m_released == kSlots; }
    bool Pending() const { return m_released < m_submitted; }

    void Submit() {
        if (m_threads.empty()) {
            for (std::size_t s = 0; s < m_stages.size(); ++s) {
                m_stages[s](m_submitted % kSlots);
                ++m_done[s];
            }
            ++m_submitted;
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_submitted;
        }
        m_wake[0].notify_one();
    }

    // The oldest submitted block's slot, once through every stage. Requires Pending().
    std::size_t Ready() {
        if (!m_threads.empty()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake[m_stages.size()].wait(lock, [this] { return m_done.back() > m_released; });
        }
        return m_released % kSlots;
    }
    void Release() { ++m_released; }

private:
    // Blocks that stage s may take: those the stage before it has finished.
    std::uint64_t Available(std::size_t s) const { return s == 0 ? m_submitted : m_done[s - 1]; }

    void Run(std::size_t s) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Stopped with nothing left before this stage: every block it will ever get is in.
        const auto finished = [this, s] {
            return m_stop && (s == 0 || m_done[s - 1] == m_submitted);
        };
        for (;;) {
            m_wake[s].wait(lock, [&] { return m_done[s] < Available(s) || finished(); });
            if (m_done[s] == Available(s)) {
                return;
            }
            const std::size_t slot = m_done[s] % kSlots;
            lock.unlock();
            m_stages[s](slot);
            lock.lock();
            ++m_done[s];
            m_wake[s + 1].notify_one(); // the next stage, or the caller after the last
        }
    }

    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        for (std::size_t s = 0; s <= m_stages.size(); ++s) {
            m_wake[s].notify_all();
        }
        for (std::thread& t : m_threads) {
            t.join();
        }
        m_threads.clear();
    }

    std::vector<Stage> m_stages;
    // Blocks submitted, done by each stage, and released; the stages read m_submitted and
    // their neighbours' counts, and write their own, under the mutex.
    std::uint64_t m_submitted = 0;
    std::vector<std::uint64_t> m_done;
    std::uint64_t m_released = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    // Stage s waits on m_wake[s] for the stage before it (or the caller's Submit); the
    // caller waits on the one after the last stage. Each wakes only the one that waits
    // for it.
    std::unique_ptr<std::condition_variable[]> m_wake;
    std::vector<std::thread> m_threads;
};

// One block on its way: as read, in planes through the cascade, and as the output's samples.
struct StreamSlot {
    SoundFrameBlock read;
    std::vector<double> planes;      // one channel after the other, blockFrames each
    std::vector<double> interleaved; // the filtered frames in the file's order
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    std::vector<std::uint8_t> packed;
    bool written = false; // set by the writing, read by the caller once the block is retired
};

} // namespace

SoundStreamResult FilterSoundStream(CSoundFileReader& reader, const SoundFileFormat& output,
                                    const CascadeCoefficients& cascade,
                                    const SoundFilterOptions& options, CByteSink& sink,
                                    const std::string& outName, std::size_t blockFrames) {
    blockFrames = std::max<std::size_t>(blockFrames, 1);
    const SoundFileFormat& input = reader.Format();
    CSoundFileWriter writer;
    if (!writer.Open(sink, output, reader.ChannelMap(), outName)) {
        return {false, writer.FailureMessage(), {}};
    }
    const auto channels = static_cast<std::size_t>(input.channels);
    const std::size_t pairs = (channels + 1) / 2;
    const CascadeCoefficients& coeffs = cascade; // a job clips nothing: the quantizer clips
    std::vector<CascadeState> states(pairs);
    const Quantization mode = options.quantization.value_or(DefaultQuantization(output));
    CSampleQuantizer quantizer(input, output, mode, options.ditherSeed);
    const bool integerOut = output.Kind() == SampleKind::Integer;
    const bool floatOut = (output.code & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    const std::size_t packedBytes = integerOut ? writer.PackedSampleBytes() : 0;

    std::vector<StreamSlot> slots(CBlockWorker::kSlots);
    for (StreamSlot& slot : slots) {
        slot.planes.resize(blockFrames * channels);
        slot.interleaved.resize(blockFrames * channels);
        if (integerOut) {
            slot.ints.resize(blockFrames * channels);
            slot.packed.resize(blockFrames * channels * packedBytes +
                               CSoundFileWriter::kPackPadding);
        } else if (floatOut) {
            slot.floats.resize(blockFrames * channels);
        }
    }

    const auto run = [&](std::vector<double>& planes, std::size_t n) {
        for (std::size_t p = 0; p < pairs; ++p) {
            CascadeJob job;
            static_cast<CascadeCoefficients&>(job) = coeffs;
            const std::size_t c = 2 * p;
            job.channels = c + 1 < channels ? 2 : 1;
            for (int k = 0; k < job.channels; ++k) {
                double* plane = planes.data() + (c + static_cast<std::size_t>(k)) * blockFrames;
                job.in[k] = plane;
                job.out[k] = plane; // in place
            }
            job.n = n;
            FilterBlock(job, states[p]);
        }
    };
    if (options.zeroState) {
        // Two frames of silence before the first: the recursion's first step is then frame 0.
        std::vector<double>& planes = slots[0].planes;
        std::fill(planes.begin(), planes.end(), 0.0);
        run(planes, std::min<std::size_t>(2, blockFrames));
        if (blockFrames < 2) {
            std::fill(planes.begin(), planes.end(), 0.0);
            run(planes, 1);
        }
    }

    // What the stages do to a block: everything between the reading and the writing, so
    // that the calling thread is left with libsndfile's reads and writes (for a codec, its
    // decoding). The three are of about equal cost: the decoding, the cascade, and the
    // making of the output's samples.
    SoundStatistics quantized; // the third stage's, read once every block is through
    const auto unpack = [&](std::size_t index) {
        StreamSlot& slot = slots[index];
        reader.Unpack(slot.read, slot.planes.data(), 1, blockFrames);
    };
    const auto filter = [&](std::size_t index) {
        StreamSlot& slot = slots[index];
        run(slot.planes, slot.read.frames);
    };
    const auto quantize = [&](std::size_t index) {
        StreamSlot& slot = slots[index];
        const std::size_t n = slot.read.frames;
        for (std::size_t c = 0; c < channels; ++c) {
            const double* plane = slot.planes.data() + c * blockFrames;
            double* out = slot.interleaved.data() + c;
            for (std::size_t f = 0; f < n; ++f) {
                out[f * channels] = plane[f];
            }
        }
        if (integerOut) {
            quantizer.ToIntegers(slot.interleaved.data(), n * channels, slot.ints.data(),
                                 quantized);
            if (packedBytes != 0) {
                writer.PackIntegers(slot.ints.data(), n * channels, slot.packed.data());
            }
        } else if (floatOut) {
            quantizer.ToFloats(slot.interleaved.data(), n * channels, slot.floats.data(),
                               quantized);
        } else {
            quantizer.ToDoubles(slot.interleaved.data(), n * channels, slot.interleaved.data(),
                                quantized);
        }
    };
    // Once a write has failed, nothing more is written. writeFailed and written belong to
    // the writing thread; the caller learns of a block's writing from its slot.
    std::uint64_t written = 0;
    bool writeFailed = false;
    const auto write = [&](std::size_t index) {
        StreamSlot& slot = slots[index];
        const std::size_t n = slot.read.frames;
        slot.written = false;
        if (writeFailed) {
            return;
        }
        bool ok = false;
        if (packedBytes != 0) {
            ok = writer.WritePacked(slot.packed.data(), n);
        } else if (integerOut) {
            ok = writer.WriteIntegers(slot.ints.data(), n);
        } else if (floatOut) {
            ok = writer.WriteFloats(slot.floats.data(), n);
        } else {
            ok = writer.WriteDoubles(slot.interleaved.data(), n);
        }
        writeFailed = !ok;
        written += ok ? n : 0;
        slot.written = ok;
    };

    // A codec's encoding (FLAC) is worth a thread of its own, beside the decoding; plain
    // samples are written by the calling thread, between its reads, with one thread fewer.
    const bool encodes = (output.code & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ||
                         (output.code & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS ||
                         (output.code & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
    std::vector<CBlockWorker::Stage> stages{unpack, filter, quantize};
    if (encodes) {
        stages.emplace_back(write);
    }
    CBlockWorker worker(std::move(stages), blockFrames >= kBesideFrames);
    // Waits for the oldest block to be through the stages and written: true while no write
    // has failed. (Ready's wait orders the stages' results before what this thread reads.)
    const auto retireOldest = [&] {
        const std::size_t index = worker.Ready();
        if (!encodes) {
            write(index);
        }
        const bool ok = slots[index].written;
        worker.Release();
        return ok;
    };
    for (;;) {
        if (worker.Full() && !retireOldest()) {
            return {false, writer.FailureMessage(), {}};
        }
        StreamSlot& slot = slots[worker.Producing()];
        const std::size_t n = reader.ReadBlock(slot.read, blockFrames);
        if (reader.Failed()) {
            // The blocks before a failed read are written (and a failure of theirs told)
            // first, as when every block is written before the next read.
            while (worker.Pending()) {
                if (!retireOldest()) {
                    return {false, writer.FailureMessage(), {}};
                }
            }
            return {false, reader.FailureMessage(), {}};
        }
        if (n == 0) {
            break;
        }
        worker.Submit();
    }
    while (worker.Pending()) {
        if (!retireOldest()) {
            return {false, writer.FailureMessage(), {}};
        }
    }
    if (!writer.Close()) {
        return {false, writer.FailureMessage(), {}};
    }
    SoundStreamResult result;
    result.stats = quantized;
    result.stats.clip.frames = written;
    return result;
}

} // namespace kestrin
