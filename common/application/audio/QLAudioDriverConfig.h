#pragma once

#include <cstdint>
#include <map>
#include <string>

/** The monitor types; the monitor-type list shows them as the message ids 26, 27 and 28. */
enum QL_MONITOR_TYPE : std::int32_t {
    QL_MONITOR_TYPE_0 = 0,
    QL_MONITOR_TYPE_1 = 1,
    QL_MONITOR_TYPE_2 = 2,
};

/**
 * The audio-driver configuration that the engine, the drivers, the audio settings and the environment
 * checker exchange. Channels are indexes from 0, except `input_channel3`, an entry index where 0 means
 * no third channel.
 */
struct QLAudioDriverConfig {
    std::string driver_name;
    std::string device_name;
    std::string input_device_name;
    std::string output_device_name;
    std::int32_t sample_rate = 44100;
    std::int32_t buffer_size = 448;  // frames
    std::int32_t monitor_type = QL_MONITOR_TYPE_0;
    std::int32_t input_channel1 = 0;
    std::int32_t input_channel2 = 1;
    bool input_as_stereo = false;
    std::int32_t input_channel3 = 0;
    std::int32_t output_channel1 = 1;
    std::int32_t output_channel2 = 0;
    std::map<std::string, std::string> extra_settings;

    bool operator==(const QLAudioDriverConfig&) const = default;
};
