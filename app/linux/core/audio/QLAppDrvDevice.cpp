/*
 * Drives an audio panel over a device backend: it lists the devices, keeps the channel lists in
 * step with the chosen ones, and turns the selection into a start request. Detect fills the device
 * table, selectDevice looks devices up in it and rebuilds their channel lists, and setupRequest
 * reads both to build the maps for Start_Phase2. Backend notices are posted to the main queue,
 * where they lead to a new Detect while stopped or a refreshed period display while running.
 * During a run the buffer list may show the period in force, so the row the user chose is kept
 * separately until the list is restored.
 */
#include "QLAppDrvDevice.h"

#include <MainQueue.h>
#include <QLAppEntry.h>
#include <QLWgtUndef.h>
#include <smem_io.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

using VELTRANO::AudioDevice::DeviceInfo;
using VELTRANO::AudioDevice::StartRequest;
using VELTRANO::AudioDevice::StartResult;
using VELTRANO::AudioDevice::StartStatus;

namespace {

/** A channel entry's index: its text as a number minus 1; "-" (no number) counts as 0. */
int channelIndex(const QLWgtList& list) {
    const int selection = list.selected_index;
    if (selection < 0 || static_cast<std::size_t>(selection) >= list.entries.size()) {
        return 0;
    }
    // The number is read from the text and not from the row, because the lists differ in layout:
    // "3" is row 2 in the first two input lists but row 3 in the third, whose row 0 is "-". Both
    // give index 2.
    const std::string& text = list.entries[static_cast<std::size_t>(selection)];
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // When strtol finds no digits it leaves the end pointer at the start of the text, which is how
    // "-" is told from a number.
    if (end == text.c_str() || number < 1) {
        return 0;
    }
    return static_cast<int>(number - 1);
}

// The lone "-" that singleDash writes counts as no channels. setupRequest has to ask this before
// channelIndex, which would turn that "-" into channel 0.
bool hasChannels(const QLWgtList& list) {
    return !list.entries.empty() && !(list.entries.size() == 1 && list.entries.front() == "-");
}

// Entries and entry values are replaced together so that both keep the same length.
void singleDash(QLWgtList& list) {
    list.entries = {"-"};
    list.entry_values = {-1};
    list.selected_index = 0;
}

// Gives an empty string when the selected row does not exist, for example in an empty list.
std::string selectedText(const QLWgtList& list) {
    const int selection = list.selected_index;
    if (selection < 0 || static_cast<std::size_t>(selection) >= list.entries.size()) {
        return std::string();
    }
    return list.entries[static_cast<std::size_t>(selection)];
}

bool isValidSelection(const QLWgtList& list) {
    return list.selected_index >= 0 && static_cast<std::size_t>(list.selected_index) < list.entries.size();
}

/** The first entry of the third input list ("-" first) whose channel neither other input takes; 0 if none. */
std::int32_t firstFreeThirdEntry(const QLWgtList& third, int taken1, int taken2) {
    // Row 0 is "-", so row v stands for zero-based channel v - 1. With channels 0 and 1 taken on a
    // four-channel device, rows 1 and 2 are passed over and row 3 (channel 2) is returned.
    for (std::size_t v = 1; v < third.entries.size(); ++v) {
        const int channel = static_cast<int>(v) - 1;
        if (channel != taken1 && channel != taken2) {
            return static_cast<std::int32_t>(v);
        }
    }
    return 0;
}

}  // namespace

// The order matters beyond display: rows of the buffer list index straight into this table, and
// kDefaultBufferIndex (2) must keep pointing at 64.
const std::vector<std::int32_t>& QLAppDrvDevice::bufsize_list() {
    static const std::vector<std::int32_t> sizes = {32, 48, 64, 96, 128, 192, 256, 512};
    return sizes;
}

QLAppDrvDevice::QLAppDrvDevice(std::int32_t name_id, const char* name,
                               VELTRANO::AudioDevice::IAudioDeviceBackend& backend)
    : QLAppAudioDriver(name_id, name), m_backend(backend), m_alive(std::make_shared<Alive>(this)) {
    // The widgets hold a pointer to one shared view state, so a single write to m_view_state
    // affects them all. selectDevice later points the channel lists elsewhere while their device
    // is missing.
    for (QLWidget* active : std::initializer_list<QLWidget*>{
             &m_lst_input_device, &m_lst_output_device, &m_lst_rate, &m_lst_buffer, &m_ind_delay,
             &m_lst_monitor, &m_lst_input1, &m_lst_input2, &m_btn_stereo, &m_lst_input3, &m_lst_output1,
             &m_lst_output2}) {
        active->view_state = &m_view_state;
    }
    m_lst_input_device.select_handler = do_select_audio_device;
    m_lst_output_device.select_handler = do_select_audio_device;
    for (QLWgtList* channel : {&m_lst_input1, &m_lst_input2, &m_lst_output1, &m_lst_output2}) {
        channel->select_handler = do_select_channel;
    }
    m_lst_input3.select_handler = do_select_channel_ex;
    assign_int_list_items(m_lst_buffer, bufsize_list(), "%d", kDefaultBufferIndex);

    // Notices come on the backend's threads; the driver acts on them on the main thread only.
    // A burst of notices (a new client and each of its ports) asks for one Detect: while one is queued,
    // the next notices are covered by it.
    std::weak_ptr<Alive> alive = m_alive;
    VELTRANO::AudioDevice::BackendListener listener;
    // The callbacks hold only a weak pointer, so they neither keep the state alive nor touch the
    // driver once the state is gone.
    listener.devices_changed = [alive] {
        const std::shared_ptr<Alive> state = alive.lock();
        // The exchange sets the flag and reads its old value in one step, so of several notices
        // arriving at once on different threads only one goes on to post.
        if (!state || state->detect_queued.exchange(true)) {
            return;
        }
        const bool posted = VELTRANO::MainQueue::postToMain([alive] {
            if (auto driver = alive.lock()) {
                // The flag is cleared before the devices are read. A notice that comes in during
                // the reading then queues another Detect; clearing it afterwards would lose that
                // change.
                driver->detect_queued.store(false);
                driver->driver->onDevicesChanged();
            }
        });
        // If the post was refused, no task will ever clear the flag, and every later notice would
        // be dropped as already covered.
        if (!posted) {
            state->detect_queued.store(false);
        }
    };
    // The frame count in the notice is ignored: the handler asks the backend for the current
    // period when it runs, so several queued notices all end up showing the latest value.
    listener.period_changed = [alive](std::uint32_t /*frames*/) {
        VELTRANO::MainQueue::postToMain([alive] {
            if (auto driver = alive.lock()) {
                driver->driver->onPeriodChanged();
            }
        });
    };
    m_backend.setListener(std::move(listener));
}

// The listener is removed first so that new notices stop being handed out; dropping the shared
// state then makes tasks still in the main queue find no driver.
QLAppDrvDevice::~QLAppDrvDevice() {
    m_backend.setListener({});
    m_alive.reset();
}

// The single device widget is answered as undefined because this driver has separate lists for
// input and output devices; other ids go to the base class.
QLWidgetBinder* QLAppDrvDevice::Target(int widget_id) {
    if (widget_id == kDevice) {
        return QLAppWidgetUndefined();
    }
    return QLAppAudioDriver::Target(widget_id);
}

// The backend's result is not passed on and this returns true either way. A device list that
// cannot be read shows up later, in Detect, as empty lists.
bool QLAppDrvDevice::Initialize() {
    smem_io_init();
    m_backend.initialize();
    return true;
}

// Undoes Initialize in reverse: the stream is stopped before the backend is finalized, and the
// shared memory layer goes last.
void QLAppDrvDevice::Finalize() {
    m_backend.stop();
    m_backend.finalize();
    smem_io_deinit();
}

// Every list other than the input device list is treated as the output side, which has no third
// channel list.
QLAppDrvDevice::Dependents QLAppDrvDevice::dependentsOf(const QLWgtList& device_list) {
    if (&device_list == &m_lst_input_device) {
        return {&m_lst_input1, &m_lst_input2, &m_lst_input3, true};
    }
    return {&m_lst_output1, &m_lst_output2, nullptr, false};
}

// The two lists of a pair push each other off a shared channel. The third input list has no
// partner and gets null; selectChannelEx resolves its conflicts.
QLWgtList* QLAppDrvDevice::partnerOf(const QLWgtList& channel_list) {
    if (&channel_list == &m_lst_input1) {
        return &m_lst_input2;
    }
    if (&channel_list == &m_lst_input2) {
        return &m_lst_input1;
    }
    if (&channel_list == &m_lst_output1) {
        return &m_lst_output2;
    }
    if (&channel_list == &m_lst_output2) {
        return &m_lst_output1;
    }
    return nullptr;
}

// Looks the selected name up in m_devices, skipping devices without channels in the wanted
// direction; the first match wins if names repeat. The pointer goes into m_devices and is valid
// only until the next Detect clears that table.
const DeviceInfo* QLAppDrvDevice::findDevice(const QLWgtList& list, bool inputs) const {
    if (!isValidSelection(list)) {
        return nullptr;
    }
    const std::string name = selectedText(list);
    for (const DeviceInfo& device : m_devices) {
        if (device.name == name && (inputs ? device.input_channels : device.output_channels) != 0) {
            return &device;
        }
    }
    return nullptr;
}

void QLAppDrvDevice::Detect() {
    // Names are remembered and not rows, since a device that came or went can shift the rows. They
    // must be read before the lists are cleared.
    const std::string remembered_input = selectedText(m_lst_input_device);
    const std::string remembered_output = selectedText(m_lst_output_device);
    for (QLWgtList* list : {&m_lst_input_device, &m_lst_output_device}) {
        list->entries.clear();
        list->entry_values.clear();
        list->selected_index = 0;
    }
    m_devices.clear();
    bool found_input = false;
    bool found_output = false;
    std::vector<DeviceInfo> listed;
    // A list that cannot be read leaves an empty table: the channel lists then show "-".
    if (m_backend.listDevices(listed)) {
        for (const DeviceInfo& device : listed) {
            if (device.input_channels != 0) {
                if (device.name == remembered_input && !found_input) {
                    // The size before the push is the row this device is about to get. Only the
                    // first device with the remembered name is taken.
                    m_lst_input_device.selected_index =
                        static_cast<std::int32_t>(m_lst_input_device.entries.size());
                    found_input = true;
                }
                m_lst_input_device.entries.push_back(device.name);
                m_lst_input_device.entry_values.push_back(-1);
            }
            if (device.output_channels != 0) {
                if (device.name == remembered_output && !found_output) {
                    m_lst_output_device.selected_index =
                        static_cast<std::int32_t>(m_lst_output_device.entries.size());
                    found_output = true;
                }
                m_lst_output_device.entries.push_back(device.name);
                m_lst_output_device.entry_values.push_back(-1);
            }
            m_devices.push_back(device);
        }
    }
    // A device that was found again keeps its channel lists untouched. Otherwise row 0 is selected
    // and its channels are built, or "-" is shown when the list is empty. This has to follow the
    // loop, because selectDevice searches the completed m_devices.
    if (!found_input) {
        selectDevice(m_lst_input_device, m_lst_input_device.selected_index);
    }
    if (!found_output) {
        selectDevice(m_lst_output_device, m_lst_output_device.selected_index);
    }
}

// The panel calls this with a bare list, so the driver is recovered from the list's owner. A null
// list or an owner of another type is ignored.
void QLAppDrvDevice::do_select_audio_device(QLWgtList* list, int index) {
    auto* self = list != nullptr ? dynamic_cast<QLAppDrvDevice*>(list->owner) : nullptr;
    if (self != nullptr) {
        self->selectDevice(*list, index);
    }
}

void QLAppDrvDevice::selectDevice(QLWgtList& list, int index) {
    // Row 0 of an empty list gets through this check on purpose of the flow below: findDevice then
    // returns null and the channel lists are set to "-".
    if (index < 0 || static_cast<std::size_t>(index) > list.entries.size()) {
        return;
    }
    m_view_state = QL_VIEW_STATE_SHOW;
    list.selected_index = index;
    const Dependents dependents = dependentsOf(list);
    QLWgtList* lists[] = {dependents.first, dependents.second, dependents.third};
    for (QLWgtList* dependent : lists) {
        if (dependent != nullptr) {
            dependent->view_state = &m_fixed_view_state;
            // Only the entries are cleared. The selected rows stay, so that the earlier channel
            // choice survives if the new device has enough channels.
            dependent->entries.clear();
            dependent->entry_values.clear();
        }
    }
    const DeviceInfo* device = findDevice(list, dependents.is_input);
    if (device == nullptr) {
        for (QLWgtList* dependent : lists) {
            if (dependent != nullptr) {
                singleDash(*dependent);
                announce(*dependent);
            }
        }
        announce(list);
        return;
    }
    const std::uint32_t channels = dependents.is_input ? device->input_channels : device->output_channels;
    for (QLWgtList* dependent : lists) {
        if (dependent != nullptr) {
            dependent->view_state = &m_view_state;
        }
    }
    // The extra "-" shifts the third list by one row: its row 1 is channel 1, while row 0 is
    // channel 1 in the other two.
    if (dependents.third != nullptr) {
        dependents.third->entries.emplace_back("-");
        dependents.third->entry_values.push_back(-1);
    }
    for (std::uint32_t c = 1; c <= channels; ++c) {
        const std::string text = std::to_string(c);
        for (QLWgtList* dependent : {dependents.first, dependents.second}) {
            dependent->entries.push_back(text);
            dependent->entry_values.push_back(-1);
        }
        // With one or two channels the third list offers only "-", since the first two inputs can
        // already take them all.
        if (dependents.third != nullptr && channels >= 3) {
            dependents.third->entries.push_back(text);
            dependents.third->entry_values.push_back(-1);
        }
    }
    for (QLWgtList* dependent : lists) {
        if (dependent != nullptr && !isValidSelection(*dependent)) {
            dependent->selected_index = 0;
        }
    }
    // The second list steps to the next row when both show the same one, and wraps at the end. On
    // a two-channel device 0 and 0 become 0 and 1, and 1 and 1 become 1 and 0. With a single
    // channel both stay on row 0.
    if (dependents.second->selected_index == dependents.first->selected_index) {
        const auto next = static_cast<std::size_t>(dependents.second->selected_index) + 1;
        dependents.second->selected_index =
            next < dependents.second->entries.size() ? static_cast<std::int32_t>(next) : 0;
    }
    if (dependents.third != nullptr) {
        QLWgtList& third = *dependents.third;
        const int taken1 = m_lst_input1.selected_index;
        const int taken2 = m_lst_input2.selected_index;
        // Row 0 gives -1 here and so matches no channel, which leaves "-" alone. If inputs 1 and 2
        // take rows 0 and 1 and the third is on row 2 (channel 1), it moves to row 3. When nothing
        // is free it keeps its row.
        if (third.selected_index - 1 == taken1 || third.selected_index - 1 == taken2) {
            if (const std::int32_t free = firstFreeThirdEntry(third, taken1, taken2); free != 0) {
                third.selected_index = free;
            }
        }
    }
    m_ind_delay.value = static_cast<std::int32_t>(selected_lst_delay_msec());
    announcePanel();
}

void QLAppDrvDevice::do_select_channel(QLWgtList* list, int index) {
    auto* self = list != nullptr ? dynamic_cast<QLAppDrvDevice*>(list->owner) : nullptr;
    if (self != nullptr) {
        self->selectChannel(*list, index);
    }
}

void QLAppDrvDevice::selectChannel(QLWgtList& list, int index) {
    list.selected_index = index;
    announce(list);
    QLWgtList* partner = partnerOf(list);
    // The row just picked is kept and the partner gives way, moving to the next row or back to 0
    // after the last.
    if (partner != nullptr && partner->selected_index == index) {
        const auto next = static_cast<std::size_t>(index) + 1;
        partner->selected_index = next < partner->entries.size() ? static_cast<std::int32_t>(next) : 0;
        announce(*partner);
    }
}

void QLAppDrvDevice::do_select_channel_ex(QLWgtList* list, int index) {
    auto* self = list != nullptr ? dynamic_cast<QLAppDrvDevice*>(list->owner) : nullptr;
    if (self != nullptr) {
        self->selectChannelEx(index);
    }
}

void QLAppDrvDevice::selectChannelEx(int index) {
    QLWgtList& third = m_lst_input3;
    third.selected_index = index;
    const int taken1 = m_lst_input1.selected_index;
    const int taken2 = m_lst_input2.selected_index;
    // Picking "-" is always accepted. A channel already used by input 1 or 2 is replaced by the
    // first free one, or by "-" if there is none.
    if (index != 0 && (index - 1 == taken1 || index - 1 == taken2)) {
        third.selected_index = firstFreeThirdEntry(third, taken1, taken2);
    }
    announce(third);
}

unsigned QLAppDrvDevice::selected_lst_delay_sample() {
    if (m_is_running) {
        const std::uint32_t period = m_backend.currentPeriod();
        // A period of 0 means the backend has none to report, so the answer falls back to the
        // list.
        if (period != 0) {
            return period;
        }
    }
    int index = m_lst_buffer.selected_index;
    // The list may hold one row more than bufsize_list while it shows an unlisted period; such a
    // row falls back to the default instead of reading past the table.
    if (index < 0 || static_cast<std::size_t>(index) >= bufsize_list().size()) {
        index = kDefaultBufferIndex;
    }
    return static_cast<unsigned>(bufsize_list()[static_cast<std::size_t>(index)]);
}

int QLAppDrvDevice::chosen_buffer_index() const {
    return m_chosen_buffer_index >= 0 ? m_chosen_buffer_index : m_lst_buffer.selected_index;
}

bool QLAppDrvDevice::choose_buffer_index(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= bufsize_list().size()) {
        return false;
    }
    // The in-force rows start with the offered sizes in their order, so a row is the same size in both.
    if (m_chosen_buffer_index >= 0) {
        // While the list shows the period in force, the new choice is only stored.
        // showChosenPeriod puts it on display, and the next start asks for it.
        m_chosen_buffer_index = index;
    } else {
        m_lst_buffer.selected_index = index;
    }
    return true;
}

void QLAppDrvDevice::GetPreference(QLAudioDriverConfig& config) {
    // The values are written into m_config first, so fields not set here, such as the extra
    // settings, carry over into the result.
    m_config.device_name.clear();
    m_config.input_device_name = selectedText(m_lst_input_device);
    m_config.output_device_name = selectedText(m_lst_output_device);
    m_config.sample_rate = selected_sample_rate();
    m_config.buffer_size = static_cast<std::int32_t>(selected_lst_delay_sample());
    m_config.monitor_type = selected_monitor_type();
    // Channels are stored as rows, not channel numbers: for inputs 1 and 2 row 0 is the first
    // channel, for input 3 row 0 is "-" and row 1 the first channel.
    m_config.input_channel1 = m_lst_input1.selected_index;
    m_config.input_channel2 = m_lst_input2.selected_index;
    m_config.input_channel3 = m_lst_input3.selected_index;
    m_config.output_channel1 = m_lst_output1.selected_index;
    m_config.output_channel2 = m_lst_output2.selected_index;
    m_config.input_as_stereo = m_btn_stereo.on_state;
    config = m_config;
}

void QLAppDrvDevice::SetPreference(const QLAudioDriverConfig& config) {
    select_monitor_type(config.monitor_type);
    select_sample_rate(config.sample_rate, 44100);
    select_int_list_items(m_lst_buffer, bufsize_list(), config.buffer_size, 96);
    for (auto [list, name] : {std::pair{&m_lst_input_device, &config.input_device_name},
                              std::pair{&m_lst_output_device, &config.output_device_name}}) {
        // A stored name that is not in the list leaves the current selection as it is.
        for (std::size_t i = 0; i < list->entries.size(); ++i) {
            if (list->entries[i] == *name) {
                list->selected_index = static_cast<std::int32_t>(i);
                break;
            }
        }
    }
    // The devices must be selected before the channels, because selectDevice rebuilds the channel
    // lists and may move their rows. Stored channels applied earlier would be checked against the
    // previous device's entries.
    selectDevice(m_lst_input_device, m_lst_input_device.selected_index);
    selectDevice(m_lst_output_device, m_lst_output_device.selected_index);
    select_channel(m_lst_input1, config.input_channel1);
    select_channel(m_lst_input2, config.input_channel2);
    select_channel(m_lst_input3, config.input_channel3);
    select_channel(m_lst_output1, config.output_channel1);
    select_channel(m_lst_output2, config.output_channel2);
    m_btn_stereo.on_state = config.input_as_stereo;
    // Extra settings belong to the configuration, not to the panel: kept for the next reading.
    m_config.extra_settings = config.extra_settings;
}

void QLAppDrvDevice::LoadDefaults() {
    // Row 0 is picked only where a device exists; an empty list is left alone.
    if (!m_lst_input_device.entries.empty()) {
        m_lst_input_device.DoIt(0);
    }
    if (!m_lst_output_device.entries.empty()) {
        m_lst_output_device.DoIt(0);
    }
    select_sample_rate(48000, 48000);
    m_lst_buffer.selected_index = kDefaultBufferIndex;
    select_monitor_type(QL_MONITOR_TYPE_2);
    m_lst_input1.DoIt(0);
    m_lst_output1.DoIt(0);
    m_btn_stereo.on_state = false;
    update_ind_delay();
}

// Works from the table of the last Detect and the current lists. On false the request may be
// partly filled, so callers must not use it.
bool QLAppDrvDevice::setupRequest(std::uint32_t rate, StartRequest& request) {
    const DeviceInfo* input = findDevice(m_lst_input_device, true);
    const DeviceInfo* output = findDevice(m_lst_output_device, false);
    if (input == nullptr || output == nullptr) {
        return false;
    }
    request = StartRequest{};
    request.input_uid = input->uid;
    request.output_uid = output->uid;
    request.single_device = input->uid == output->uid;
    request.rate = rate == 44100 || rate == 48000 ? rate : 44100;
    request.buffer_frames = selected_lst_delay_sample();
    // With two devices the output map starts with the outputs of the input device, which are left
    // unused; with a single device there is no such leading part.
    request.input_device_outputs = request.single_device ? 0 : input->output_channels;

    if (!hasChannels(m_lst_input1) || !hasChannels(m_lst_output1)) {
        return false;
    }
    request.input_map.push_back(channelIndex(m_lst_input1));
    // A second or third input counts only while its list is shown, and the third also only when it
    // is not on "-". The order of the pushes sets the order of the map.
    if (m_lst_input2.ViewState() == QL_VIEW_STATE_SHOW) {
        request.input_map.push_back(channelIndex(m_lst_input2));
    }
    if (m_lst_input3.ViewState() == QL_VIEW_STATE_SHOW && m_lst_input3.selected_index > 0) {
        request.input_map.push_back(channelIndex(m_lst_input3));
    }
    std::vector<std::int32_t> output_channels = {channelIndex(m_lst_output1)};
    if (m_lst_output2.ViewState() == QL_VIEW_STATE_SHOW) {
        output_channels.push_back(channelIndex(m_lst_output2));
    }
    // The output map: one slot per output channel of the bound devices, the chosen ones carrying the
    // left (0) and right (1) bridge outputs.
    const std::uint32_t out_count = output->output_channels;
    // These channels become indexes into the map below, so one that the device does not have must
    // be refused here.
    for (std::int32_t channel : output_channels) {
        if (channel < 0 || static_cast<std::uint32_t>(channel) >= out_count) {
            return false;
        }
    }
    // Slots start at -1, which marks an unused output. Example: an input device with 2 outputs and
    // an output device with 4, channels "3" and "4" chosen, give six slots: -1, -1, -1, -1, 0, 1.
    request.output_map.assign(request.input_device_outputs + out_count, -1);
    for (std::size_t i = 0; i < output_channels.size(); ++i) {
        request.output_map[request.input_device_outputs + static_cast<std::uint32_t>(output_channels[i])] =
            static_cast<std::int32_t>(i);
    }
    return !request.input_map.empty();
}

bool QLAppDrvDevice::Start_Phase2() {
    m_backend.stop();
    // Must come before the request is built: the buffer list may still show a period kept from an
    // earlier run, and the request should carry the chosen size.
    showChosenPeriod();
    // Selecting the same rows again rebuilds the channel lists from the current device table and
    // settles clashing channels before they are read.
    selectDevice(m_lst_input_device, m_lst_input_device.selected_index);
    selectDevice(m_lst_output_device, m_lst_output_device.selected_index);
    StartStatus status = StartStatus::failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto rate = static_cast<std::uint32_t>(selected_sample_rate());
        StartRequest request;
        // Reset for each attempt, so that a request that cannot be built ends as a plain failure
        // and not with the status of the attempt before.
        status = StartStatus::failed;
        if (setupRequest(rate, request)) {
            m_last_request = request;
            StartResult result;
            status = m_backend.start(m_ctx, request, &result);
            if (status == StartStatus::ok) {
                // The backend may run at another rate than the one asked; the rate list then
                // follows it. A reported rate of 0 is taken as the asked one.
                if (result.rate != 0 && result.rate != rate) {
                    select_sample_rate(static_cast<std::int32_t>(result.rate), 44100);
                    announce(m_lst_rate);
                } else {
                    const RTP_AUD_FMT format{rate, 2, 16};
                    rtp_ses_dev_SetHostFormat(m_ctx, &format);
                }
                m_is_running = true;  // the indicator reads the running period from here on
                update_ind_delay();
                showPeriodInForce();
                QLAppDisplayMessage(m_app, 0);
                return true;
            }
        }
        // Runs after both failures, so the list ends where it began: 48000 fails, 44100 is tried
        // and fails, and 48000 is shown again.
        select_sample_rate(rate == 44100 ? 48000 : 44100, 44100);
        announce(m_lst_rate);
        if (attempt == 0) {
            std::this_thread::sleep_for(m_retry_delay);  // the device settles before the other rate
        }
    }
    // The message reflects the second attempt only; the first one's status has been overwritten.
    switch (status) {
        case StartStatus::unsupportedFormat:
            QLAppDisplayMessage(m_app, 21);
            break;
        case StartStatus::deviceMissing:
            QLAppDisplayMessage(m_app, 19);
            break;
        default:
            QLAppDisplayMessage(m_app, 20);
            break;
    }
    return false;
}

void QLAppDrvDevice::Stop_Phase2() {
    m_backend.stop();
    showChosenPeriod();
}

void QLAppDrvDevice::showPeriodInForce() {
    const std::uint32_t period = m_backend.currentPeriod();
    if (!m_is_running || period == 0) {
        return;
    }
    std::vector<std::int32_t> sizes = bufsize_list();
    auto found = std::find(sizes.begin(), sizes.end(), static_cast<std::int32_t>(period));
    if (found == sizes.end()) {
        // An unlisted period is appended and not sorted in, so the offered sizes keep their rows:
        // 128 is found at row 4, while 1024 becomes row 8. choose_buffer_index depends on this.
        found = sizes.insert(sizes.end(), static_cast<std::int32_t>(period));
    }
    const auto index = static_cast<int>(found - sizes.begin());
    if (m_lst_buffer.selected_index == index && m_lst_buffer.entries.size() == sizes.size()) {
        return;
    }
    // Remembered only the first time. On a further period change the selected row is already the
    // one in force, and storing it would overwrite the user's choice.
    if (m_chosen_buffer_index < 0) {
        m_chosen_buffer_index = m_lst_buffer.selected_index;
    }
    assign_int_list_items(m_lst_buffer, sizes, "%d", index);
    announce(m_lst_buffer);
}

void QLAppDrvDevice::showChosenPeriod() {
    // A value of -1 means the list already shows the user's choice, so a second call does nothing.
    if (m_chosen_buffer_index < 0) {
        return;
    }
    // Rebuilding from bufsize_list also removes the extra row. The stored row is used up here and
    // must then be reset, or later choices would be stored instead of shown.
    assign_int_list_items(m_lst_buffer, bufsize_list(), "%d", m_chosen_buffer_index);
    m_chosen_buffer_index = -1;
    announce(m_lst_buffer);
}

void QLAppDrvDevice::onDevicesChanged() {
    // A running driver keeps its devices; a stopped one shows what is there now.
    if (!m_is_running && m_ctx != nullptr) {
        Detect();
        announcePanel();
    }
}

void QLAppDrvDevice::onPeriodChanged() {
    // A notice can still be in the queue when the driver stops; it is ignored then, so the list
    // stays on the chosen size.
    if (m_is_running) {
        update_ind_delay();
        showPeriodInForce();
    }
}
