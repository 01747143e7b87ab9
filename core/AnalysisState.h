#pragma once
// Everything the tool knows during a run: the eight-stage biquad cascade and how many stages
// are in use, the last computed frequency response, the sampling frequency and chart ranges,
// what the window shows, the header fields and samples of the loaded WAV file, and the
// layout numbers of the wave charts.
//
// The window's view derives from this class and so holds these members and operations
// directly; nothing here needs a window, only a path and the state. Nothing is saved or
// restored: every object starts from the defaults set by the constructor.
//
// Stage s (0..7) is element s of the five coefficient arrays, with the transfer function
//   (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2);
// the cascade is stages 0 .. m_nStages - 1 in order.
//
// Invariants kept by every operation:
// - m_fMax == m_fs / 2.0;
// - m_fs and m_nSamplesPerSec are separate: the wave reader sets both, the sampling
//   frequency setting changes m_fs (and m_fMax) only;
// - m_pInL/m_pInR hold m_nSampleCount samples exactly when m_bInAlloc is 1;
// - m_pOutL/m_pOutR hold arrays exactly when m_bOutAlloc is 1; they hold m_nSampleCount +
//   1000 samples, the last 1000 zero, for the wave now loaded when HasCurrentOutput() is
//   true. Between a read and the next filtering they still hold the previous wave's output;
// - the output arrays hold the whole filtering once OutputComplete(); a paint fills only
//   the head of the first channel that it draws (FilteredHead), and CompleteOutput fills
//   the rest with the cascade of that paint. Nothing in the program reads the rest: the
//   writer filters the input itself. Whoever writes into the sample arrays directly and
//   wants the output to stay the filtering of the input as it was completes it first;
// - the four flags m_bCoeffLoaded, m_bWaveLoaded, m_bInAlloc, m_bOutAlloc go from 0 to 1
//   once and never back.

#include "Biquad.h"
#include "CascadeKernel.h"
#include "CoefficientReader.h"
#include "FrequencyResponse.h"
#include "SampleArray.h"
#include "WaveFilterStream.h"
#include "WaveReadResult.h"
#include "WaveSummary.h"
#include "WaveWriteResult.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrin {

inline constexpr int kResponseCapacity = 400; // size of the response arrays
inline constexpr int kOutputMargin = 1000;    // zero entries behind every filtered channel

class CByteSource;
class CByteSink;

class CAnalysisState {
public:
    CAnalysisState();
    virtual ~CAnalysisState() = default;
    CAnalysisState(const CAnalysisState&) = delete;
    CAnalysisState& operator=(const CAnalysisState&) = delete;

    // Coefficient file reader (CoefficientReader.h) into the state: when the path cannot be
    // opened nothing changes; otherwise all eight stages go to m_a0 .. m_b2 and the count
    // to m_nStages. The result is the reader's; the window reports it.
    CoeffLoadResult LoadCoefficients(const std::string& path);
    CoeffLoadResult LoadCoefficients(CByteSource& source, const std::string& name);

    // Frequency response (FrequencyResponse.h) of stages 0 .. m_nStages - 1 with the angle
    // constant m_pi: gain in dB and phase in rad at the 360 points w(j) = j * m_pi / 180 +
    // 0.001 rad per sample. Writes gain[0..359] and phase[0..359] only; both need room for
    // 360 values.
    void ComputeResponse(double* gain, double* phase) const;

    // Wave file reader: reads the PCM WAV file at the path into the header members, m_fs and
    // m_fMax, the wave-chart scale and the input sample arrays; sets m_bInAlloc and
    // m_bWaveLoaded. Built from the header parser (WaveHeader.h, which holds the rules below
    // but for the storing) and the frame decoder (WaveFrameDecoder.h). The header is walked as a
    // canonical file's: RIFF header, a fmt chunk right after it (its first 16 bytes taken whatever
    // its size says, the rest skipped in 2-byte steps), then chunks skipped by their sizes up to
    // the "data" tag. Of the tags, only "data" and the big-endian "RIFX" are compared. The format
    // code must be PCM (1), or extensible (0xFFFE) with the PCM sub-format. Samples: 16-bit
    // little-endian signed, or 8-bit unsigned centred on zero, as doubles in integer units; mono
    // fills m_pInL and zeros m_pInR.
    //
    // The source may be a pipe: what cannot be seeked over is read and dropped. A source of
    // unknown length (not a regular file) may never end, so its walk gives up without a
    // "data" chunk 64 MiB or a million chunks into the input; a regular file is walked to
    // its end.
    //
    // The data size: when the file holds at least the declared bytes, the declared size
    // stands. When it holds fewer and the declared size is a streaming placeholder
    // (0x7FFFF000 or more) or more than twice what it holds, the data runs to the end of the
    // file in whole frames and m_nDataSize becomes that size; otherwise the file was cut
    // short, the declared size stands and the missing tail reads as silence. See
    // ResolveDataSize in WaveIo.h.
    //
    // Refused (nothing in the state changes): no "data" tag before the end (or the limit),
    // no usable layout, a format that is not PCM, an unsupported layout, a read error, no
    // memory. The reason names the header's values as the file holds them (unsigned). The
    // window ignores the result; the command line reports it.
    WaveReadResult ReadWave(const std::string& path);
    WaveReadResult ReadWave(CByteSource& source, const std::string& name);
    // The summary (WaveSummary.h) of each channel of the input as the last read left it, one
    // a channel of the file (1 or 2), built while the read decoded the samples; null when
    // the input pair did not come from a read (AllocInput) or there was no memory for it. It
    // describes the samples as read: whoever writes into the input arrays directly after a
    // read keeps that in mind.
    const std::vector<CWaveSummary>* InputSummaries() const {
        return m_inputSummaries.empty() ? nullptr : &m_inputSummaries;
    }
    // Whether the reads build InputSummaries (they do unless told otherwise: benchmarks
    // measure the read without them).
    void SetSummariseReads(bool on) { m_bSummariseReads = on; }
    // Allocates a new pair m_pInL, m_pInR of m_nSampleCount zeros each and sets m_bInAlloc.
    // Returns false when out of memory; the previous pair then stays.
    bool AllocInput();

    // Cascade filter: runs both input channels through stages 0 .. m_nStages - 1 from rest,
    // each stage in direct form I from k = 2 with a zero output history, and leaves the
    // result, clipped once after the last stage to +-(2^(bits-1) - 1) (NaN passes), in
    // m_pOutL and m_pOutR (m_nSampleCount + 1000 entries, the last 1000 zero). Bit-identical
    // to the left-to-right double evaluation of the difference equation (CascadeReference.h),
    // on whichever path runs it (CascadeKernel.h: AVX2 where the processor has it). The
    // output pair is reused when its length fits; the state of a run is a few doubles a
    // stage. Requires input arrays of m_nSampleCount samples (a read wave). Returns false
    // when memory ran out; the previous output pair then stays as it was.
    bool FilterWave();
    // The filtering a paint needs: the same allocation as FilterWave, the same cascade taken
    // for the output, but only the first `head` samples of the first channel filtered (all
    // of both channels for a wave no longer than that). CompleteOutput fills the rest. A
    // picture takes the head from FilteredHead().
    bool FilterWaveForPicture(std::size_t head);
    // Fills the output arrays whole, both channels, with the cascade (and clip) of the last
    // filtering, from the input arrays as they are, when that filtering was a paint's head;
    // otherwise nothing happens.
    void CompleteOutput();
    // True unless the output arrays hold only the head of a paint (CompleteOutput).
    bool OutputComplete() const { return m_bOutComplete; }
    // The leading samples of m_pOutL that are filtered: at least the head of the last
    // FilterWaveForPicture, the whole wave once complete. Empty unless HasCurrentOutput().
    std::span<const double> FilteredHead() const;
    // How this state's filterings run (CascadeKernel.h): the automatic path unless the
    // options name one (tests, benchmarks). Every path gives the same bits; the writer's
    // stream takes them too.
    void SetCascadeOptions(const CascadeOptions& options) { m_cascadeOptions = options; }
    // Allocates a new pair m_pOutL, m_pOutR of m_nSampleCount + 1000 zeros and sets
    // m_bOutAlloc. Returns false when out of memory; the previous pair then stays.
    bool AllocOutput();
    // The cascade FilterWave runs: stages 0 .. m_nStages - 1 (the count kept to 0 .. 8); it
    // clips once after the last to ClipLimit(m_nBitsPerSample) (WaveFormat.h). A state that
    // holds a longer cascade beside the eight stages (the window's, WindowModel.h) returns
    // that one: the filtering, the writer and the analysis views (AnalysisPicture.h) all take
    // the cascade from here, so they use the whole of it.
    virtual CascadeCoefficients Cascade() const;
    // True when the output arrays hold the filtering of the wave now loaded (the last read),
    // so that they have m_nSampleCount + 1000 entries.
    bool HasCurrentOutput() const;
    // Which wave the input arrays hold: a number that changes with every new input pair
    // (0 before any), for whoever keeps values computed from them.
    std::uint64_t WaveSerial() const { return m_nWaveSerial; }

    // Wave file writer: the filtered samples with a canonical 44-byte header
    // (WaveHeaderEncoder.h) carrying the header fields as read (data size and RIFF size
    // count the samples actually written: m_nSampleCount whole frames). Needs a read wave of
    // one or two channels and 1 or 2 bytes per sample. The samples are those the output
    // arrays hold (or would hold, complete) after the last filtering: the input arrays run
    // through its cascade and clip on the stream's road (WaveFilterStream.h, filtering
    // beside encoding and writing), not read from the output arrays. When there is no
    // filtering of the current wave yet (no repaint since the read), the wave is filtered
    // as a paint would (the output pair allocated, the cascade of now) and that is written.
    // A NaN sample is written as 0. The file is written beside the path and moved over it
    // only when complete and synced; a path that exists but cannot be written (or is marked
    // read-only) is refused before anything is written. A path that is not a regular file (a
    // device, a pipe) is written directly. Changes nothing in the state except the
    // filtering it may run. `threads`: whether the stream may filter on a second thread.
    WaveWriteResult WriteWave(const std::string& path,
                              StreamThreads threads = StreamThreads::Beside);
    // The same bytes into a sink; failures of the sink are reported as WriteFailed.
    WaveWriteResult WriteWave(CByteSink& sink, const std::string& name,
                              StreamThreads threads = StreamThreads::Beside);

    // ----- the analysis state; names, types and order are fixed -----
    int m_bInAlloc;
    int m_bOutAlloc;
    CSampleArray m_pInL;  // input samples, first channel (the only one of a mono file)
    CSampleArray m_pInR;  // input samples, second channel (zeros for a mono file)
    CSampleArray m_pOutL; // filtered samples, first channel
    CSampleArray m_pOutR; // filtered samples, second channel
    int m_nWavePoints;    // samples a wave chart shows
    int m_nWaveStep;      // logical units between neighbouring samples in a wave chart
    int m_nWaveStartPct;  // first sample shown, in percent of m_nSampleCount
    int m_nWaveAmp;       // sample value at a wave chart's upper edge
    std::int16_t m_nChannels;
    std::int32_t m_nSamplesPerSec; // Hz, as read from the WAV file
    std::int16_t m_nBitsPerSample;
    std::int32_t m_nDataSize; // bytes of sample data
    std::int16_t m_nBlockAlign;
    std::int16_t m_nBytesPerSample;
    std::int32_t m_nAvgBytesPerSec;
    std::int32_t m_nSampleCount; // frames: samples per channel
    int m_nDispMode;             // 0 response, 1 coefficient table, other: input/output waves
    int m_bCoeffLoaded;
    int m_bWaveLoaded;
    std::string m_strCoeffFile; // path of the coefficient file (narrow, as given)
    double m_a0[kStageCount];
    double m_a1[kStageCount];
    double m_a2[kStageCount];
    double m_b1[kStageCount];
    double m_b2[kStageCount];
    double m_gainDb[kResponseCapacity];   // dB per response point
    double m_phaseRad[kResponseCapacity]; // rad per response point
    double m_gainRange;                   // dB spanned by the gain chart
    double m_gainOffset;                  // dB at the gain chart's reference line
    double m_fMax;                        // Hz at the right end of the response chart
    double m_coeffRange;                  // kept for the range dialog; nothing draws with it
    int m_nStages;                        // stages in use, counted from stage 0
    double m_pi;                          // 3.14159, the angle constant of the response grid
    double m_fs;                          // Hz, for the response chart and the wave labels

private:
    // Stores what the reader read (all eight stages and the count), unless it read nothing.
    void StoreCoefficients(const CoeffLoadResult& r);
    // The writer after its checks: the header and the samples into the sink.
    WaveWriteResult WriteToSink(CByteSink& sink, const std::string& name, StreamThreads threads);
    // FilterWave and FilterWaveForPicture: `whole` fills everything now.
    bool RefreshOutput(std::size_t head, bool whole);
    // The input arrays are replaced: the output, which stays the previous wave's until the
    // next filtering, is completed from the input it was filtered from first.
    void ReplaceInput(CSampleArray&& left, CSampleArray&& right);

    // The cascade and clip the output arrays were last filtered with, and whether they hold
    // all of that filtering (or only the head of a paint).
    CascadeCoefficients m_outCascade;
    double m_outLimit = 0.0; // ClipLimit of the bits the output was filtered for
    CascadeOptions m_cascadeOptions;
    bool m_bOutComplete = true;
    std::size_t m_nOutHead = 0; // leading samples of m_pOutL a paint filled

    // Which wave the arrays belong to: the serial grows with every new input pair, and the
    // output records the serial of the input it was filtered from (0: none).
    std::uint64_t m_nWaveSerial = 0;
    std::uint64_t m_nOutSerial = 0;

    // The input's summaries when the input pair came from a read (InputSummaries).
    std::vector<CWaveSummary> m_inputSummaries;
    bool m_bSummariseReads = true;
};

// Sets every stage of the arrays to pass-through: a0 = 1, a1 = a2 = b1 = b2 = 0.
void ResetToPassThrough(CAnalysisState& state);

// Stage s (0 .. kStageCount - 1) of the five arrays, as one section, and back.
Biquad StageAt(const CAnalysisState& state, int s);
void SetStageAt(CAnalysisState& state, int s, const Biquad& section);

} // namespace kestrin
