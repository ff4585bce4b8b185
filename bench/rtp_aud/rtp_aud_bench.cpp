// Throughput of the payload codecs, the receive buffer and the concealment search. Rates are in
// samples per second (items: one sample of one channel); the search reports its time per call.
#include <aud_intpol.h>
#include <rtp_aud_buf.h>
#include <rtp_aud_buf_internal.h>
#include <rtp_aud_codec.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kFrames = 4192;

/** Music-like test signal: two tones plus a little noise, at about a quarter of full scale. */
std::vector<int16_t> test_pcm(uint32_t frames, uint32_t channels) {
    // The fixed seed gives the same noise on each run, which keeps the compression ratio and the
    // coding work comparable between runs.
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 200.0);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (uint32_t k = 0; k < frames; ++k) {
        for (uint32_t c = 0; c < channels; ++c) {
            const double t = static_cast<double>(k);
            // The tones peak at 8500 together and the noise has a deviation of 200, so the cast to
            // 16 bits has ample headroom below 32767. Adding c shifts the first tone by one radian
            // per channel, which makes the channels similar but not equal.
            const double x = 6000.0 * std::sin(t * 0.0571 + c) + 2500.0 * std::sin(t * 0.3113) + noise(rng);
            pcm[static_cast<size_t>(k) * channels + c] = static_cast<int16_t>(x);
        }
    }
    return pcm;
}

// The context starts zeroed and is set for 2-byte samples; the u-law variant below changes bytes
// to 1 after this call.
std::unique_ptr<RTP_AUD_ICF_CTX> icf_context(uint32_t channels) {
    auto ctx = std::make_unique<RTP_AUD_ICF_CTX>();
    ctx->bytes = 2;
    ctx->channels = static_cast<uint8_t>(channels);
    return ctx;
}

void BM_IcfEncode(benchmark::State& state) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    const std::vector<int16_t> pcm = test_pcm(kFrames, channels);
    auto ctx = icf_context(channels);
    // The stereo input is 4192 * 2 * 2 = 16768 bytes, so the output has room even for a packet a
    // little larger than the raw samples.
    std::vector<uint8_t> out(20000);
    for (auto _ : state) {
        // The descriptor is built anew in each pass, so its counters start at 0 and each pass
        // encodes the whole signal to the start of out.
        RTP_AUD_CODEC_IO io{ctx.get(),
                            reinterpret_cast<const uint8_t*>(pcm.data()),
                            static_cast<uint32_t>(pcm.size() * 2),
                            0,
                            out.data(),
                            static_cast<uint32_t>(out.size()),
                            0};
        rtp_aud_icf_encode(&io);
        benchmark::DoNotOptimize(io.produced);
    }
    // An item is one sample of one channel: 4192 per pass for mono, 8384 for stereo.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames * channels);
    state.counters["ratio"] = ctx->ratio;
}
BENCHMARK(BM_IcfEncode)->Arg(1)->Arg(2)->ArgName("channels");

void BM_IcfDecode(benchmark::State& state) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    const std::vector<int16_t> pcm = test_pcm(kFrames, channels);
    auto ctx = icf_context(channels);
    std::vector<uint8_t> packet(20000);
    RTP_AUD_CODEC_IO enc{ctx.get(),
                         reinterpret_cast<const uint8_t*>(pcm.data()),
                         static_cast<uint32_t>(pcm.size() * 2),
                         0,
                         packet.data(),
                         static_cast<uint32_t>(packet.size()),
                         0};
    // One packet is encoded before the clock starts. Its length, enc.produced, is the input size
    // of each decode, and the decoder uses the same context as the encoder.
    rtp_aud_icf_encode(&enc);
    // Exactly the size of the original samples in bytes, since decoding gives back as many samples
    // as were encoded.
    std::vector<uint8_t> out(pcm.size() * 2);
    for (auto _ : state) {
        RTP_AUD_CODEC_IO io{
            ctx.get(), packet.data(), enc.produced, 0, out.data(), static_cast<uint32_t>(out.size()), 0};
        rtp_aud_icf_decode(&io);
        benchmark::DoNotOptimize(io.produced);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames * channels);
}
BENCHMARK(BM_IcfDecode)->Arg(1)->Arg(2)->ArgName("channels");

void BM_UlawEncode(benchmark::State& state) {
    // Set-up for the G.711 functions runs ahead of the loop, so it is not part of the measured
    // time.
    rtp_aud_g711_init();
    const std::vector<int16_t> pcm = test_pcm(kFrames, 1);
    std::vector<uint8_t> out(kFrames);
    for (auto _ : state) {
        RTP_AUD_CODEC_IO io{
            nullptr, reinterpret_cast<const uint8_t*>(pcm.data()), kFrames * 2, 0, out.data(), kFrames, 0};
        rtp_aud_g711_ulaw_encode(&io);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_UlawEncode);

void BM_UlawDecode(benchmark::State& state) {
    rtp_aud_g711_init();
    std::vector<uint8_t> codes(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        // 7 has no common factor with 256, so the codes run through all 256 values before they
        // repeat: i = 36 gives 252, i = 37 gives 259, stored as 3. The 4192 codes hold 16 full
        // rounds and 96 more.
        codes[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<int16_t> out(kFrames);
    for (auto _ : state) {
        RTP_AUD_CODEC_IO io{
            nullptr, codes.data(), kFrames, 0, reinterpret_cast<uint8_t*>(out.data()), kFrames * 2, 0};
        rtp_aud_g711_ulaw_decode(&io);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_UlawDecode);

void BM_UlawIcfEncode(benchmark::State& state) {
    rtp_aud_g711_init();
    const std::vector<int16_t> pcm = test_pcm(500, 2);
    auto ctx = icf_context(2);
    // The coder behind the u-law step sees one byte per sample, while the input passed in below is
    // still 16-bit.
    ctx->bytes = 1;
    // 500 stereo frames are 2000 bytes of input and 1000 bytes as u-law, so 1200 leaves some room
    // for coding overhead.
    std::vector<uint8_t> out(1200);
    for (auto _ : state) {
        RTP_AUD_CODEC_IO io{ctx.get(),
                            reinterpret_cast<const uint8_t*>(pcm.data()),
                            static_cast<uint32_t>(pcm.size() * 2),
                            0,
                            out.data(),
                            1200,
                            0};
        rtp_aud_ulaw_icf_encode(&io);
        benchmark::DoNotOptimize(io.produced);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_UlawIcfEncode);

/** One render cycle of a stereo 48 kHz member: a 256-frame packet in, 256 frames out, with a drift
 *  correction (an insert every 192 samples read) and the 16-bit conversions of the session. */
void BM_RecvBufAddGetWithCorrection(benchmark::State& state) {
    const bool conceal = state.range(0) != 0;
    rtp_aud_buf_init();
    const RTP_AUD_BUF_PRM prm{200, 48000, 2, 16, 1, static_cast<uint8_t>(conceal ? 1 : 0)};
    const uint32_t index = rtp_aud_buf_create(&prm);
    rtp_aud_buf_setdelay(index, 40);
    // The benchmark needs the internal object to set the drift step and to read the fill, target
    // and mode; the other calls go by index.
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    // 260 frames cover the larger of the two packet sizes chosen in the loop, 258.
    const std::vector<int16_t> pcm = test_pcm(260, 2);
    std::vector<int16_t> out(2 * 256);
    // The buffer gets 2000 frames, about 42 ms at 48 kHz, before the first read, so the loop does
    // not begin on an empty buffer.
    rtp_aud_buf_add_L16(index, test_pcm(2000, 2).data(), 2000 * 4, 0, 0);
    // Writing the step directly forces a steady correction from the first read, without waiting
    // for a drift to be measured.
    b->drift_step = 192;
    for (auto _ : state) {
        // Keep the fill near the target so that the inserts stay allowed.
        const uint32_t frames = rtp_aud_buf_fill(b) < b->target ? 258 : 254;
        // With history on, the packet goes in twice, first with the last argument 1 and then with
        // 0. The difference between the two benchmark arguments therefore includes this extra
        // write.
        if (conceal) {
            rtp_aud_buf_add_L16(index, pcm.data(), frames * 4, 0, 1);
        }
        rtp_aud_buf_add_L16(index, pcm.data(), frames * 4, 0, 0);
        rtp_aud_buf_get_L16(index, out.data(), 256 * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256 * 2);
    // b is read here because rtp_aud_buf_end, which ends the buffer module, comes next. The
    // counter shows which mode the buffer was in when the run stopped.
    state.counters["mode"] = b->mode;
    rtp_aud_buf_end();
}
BENCHMARK(BM_RecvBufAddGetWithCorrection)->Arg(0)->Arg(1)->ArgName("history");

/** The concealment search over a full history: 512 lags of an n-sample reference that matches nowhere
 *  exactly, so every lag is computed. */
void BM_ConcealSearch(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    auto history = std::make_unique<AUD_INTPOL>();
    aud_intpol_init(history.get());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    std::vector<double> samples(AUD_INTPOL_HISTORY);
    for (double& s : samples) {
        s = dist(rng);
    }
    // The whole history is filled before timing, so the search has its full range of lags to work
    // through.
    aud_intpol_add(history.get(), samples.data(), AUD_INTPOL_HISTORY);
    std::vector<double> reference(n);
    for (uint32_t j = 0; j < n; ++j) {
        // The reference is a stretch of the history from sample 1000 with up to 0.005 added or
        // taken away, so a close match exists but not an exact one. The largest n, 512, reads up
        // to sample 1511, which the history must contain.
        reference[j] = samples[1000 + j] + 0.01 * dist(rng);
    }
    std::vector<double> out(AUD_INTPOL_HISTORY);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            aud_intpol_get_atcl_data(history.get(), reference.data(), n, out.data(), AUD_INTPOL_HISTORY));
    }
    // Each lag costs n multiply-adds: with 512 lags that is 24576 per call for n = 48 and 262144
    // for n = 512.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * AUD_INTPOL_MAX_LAGS * n);
    state.SetLabel("items: multiply-adds");
}
BENCHMARK(BM_ConcealSearch)->Arg(48)->Arg(512)->ArgName("reference")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
