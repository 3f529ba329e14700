// The frames of a 16-bit WAV file, for the benchmarks that measure what a run put on record.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Calls Frame(samples) for each frame of the file's 16-bit data, one sample a channel, and sets
// Rate to its sample rate (0 where it has no format). A recorder stopped by a signal may leave
// the data's size unwritten: such data is read to the end of the file.
template <class F> void ForEachWavFrame(const std::string &Path, int &Rate, F &&Frame)
{
    std::ifstream in(Path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t i) { return static_cast<uint32_t>(b[i] | (b[i + 1] << 8)); };
    auto u32 = [&](size_t i) { return u16(i) | (u16(i + 2) << 16); };
    int channels = 0, bits = 0;
    Rate = 0;
    std::vector<int16_t> samples;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 4));
        uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            channels = static_cast<int>(u16(at + 10));
            Rate = static_cast<int>(u32(at + 12));
            bits = static_cast<int>(u16(at + 22));
        } else if (id == "data" && channels > 0 && bits == 16) {
            if (size == 0 || size == 0xFFFFFFFFu || at + 8 + size > b.size()) size = static_cast<uint32_t>(b.size() - at - 8);
            const size_t frame = 2u * static_cast<size_t>(channels);
            samples.resize(static_cast<size_t>(channels));
            for (size_t p = at + 8; p + frame <= at + 8 + size; p += frame) {
                for (int c = 0; c < channels; ++c)
                    samples[static_cast<size_t>(c)] = static_cast<int16_t>(u16(p + 2u * static_cast<size_t>(c)));
                Frame(static_cast<const std::vector<int16_t> &>(samples));
            }
        }
        at += 8 + size + (size & 1);
    }
}
