/*
 * Parses a whitespace-separated text table into two vectors and hands out one const reference to
 * them. The first word of a line picks the vector: iir rows become designs, freqz rows become
 * responses, and lines with another tag are skipped. An unreadable file raises no error, so
 * callers check loaded first.
 */
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/*
 * The rows of tests/data/effects/filter_designs.txt, which scipy made from the analog prototypes
 * (make_filter_designs.py beside it). Read once per test program.
 */
namespace filter_designs {

struct Design {
    int kind;
    uint32_t rate;
    int freq;
    int gain;
    int quality;
    std::array<double, 5> coefficients;  // A0, A1, A2, B1, B2
};

struct Response {
    int kind;
    uint32_t rate;
    int freq;
    int gain;
    int quality;
    // Scale of the words as a power of two: a coefficient is word * 2^shift / 32768, so 16384 at
    // shift 1 is 1.0.
    int shift;
    std::array<int, 5> words;
    double dcGain;
    double nyquistGain;
};

struct File {
    std::vector<Design> designs;
    std::vector<Response> responses;
    bool loaded = false;
};

inline const File& Load() {
    static const File file = [] {
        File f;
        std::ifstream in(std::string(VELTRANO_TEST_DATA_DIR) + "/effects/filter_designs.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string tag;
            row >> tag;
            if (tag == "iir") {
                Design d{};
                row >> d.kind >> d.rate >> d.freq >> d.gain >> d.quality;
                for (double& c : d.coefficients) {
                    row >> c;
                }
                f.designs.push_back(d);
            } else if (tag == "freqz") {
                Response r{};
                row >> r.kind >> r.rate >> r.freq >> r.gain >> r.quality >> r.shift;
                for (int& w : r.words) {
                    row >> w;
                }
                row >> r.dcGain >> r.nyquistGain;
                f.responses.push_back(r);
            }
        }
        // Both kinds of rows must be present, since a loop over an empty vector would pass without
        // checking anything.
        f.loaded = !f.designs.empty() && !f.responses.empty();
        return f;
    }();
    return file;
}

}  // namespace filter_designs
