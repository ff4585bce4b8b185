/*
 * Turns recorder calls into operations on the engine's widgets. The folder, the file name and the
 * take are kept here, while whether a recording runs is asked of the engine each time, so there is
 * no second flag to keep in step. A file name must be set before startRecording() or
 * playLastFile() has an effect. The dependency is held weakly and locked for each use; once it is
 * gone, usage events and navigation are skipped, but recording and playback still work.
 */
#include "Recorder.h"

#include <Identifier.h>
#include <PathUtility.h>
#include <QLApp.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace VELTRANO {

namespace {

// The engine's main-panel widgets the recorder drives.
constexpr int kMainPanel = 0;
constexpr int kPlayerFileWidget = 10;
constexpr int kPlayerPlayWidget = 12;
constexpr int kRecordingWidget = 59;
constexpr int kRecordingPathWidget = 60;
constexpr int kMetronomeWidget = 64;
constexpr int kPlayerSourceWidget = 69;
constexpr int kPlayerSourceAudioFile = 0;
// The navigation widget that opens a tool.
constexpr int32_t kOpenToolNavigation = 6;

// Dereferences the engine, so callers test m_engine for null first.
QLWidgetBinder* mainWidget(QLApp* engine, int widget_id) {
    return engine->Target(widget_id, kMainPanel, "");
}

// Covers six ASCII characters only. Unlike std::isspace it is defined for negative chars, so the
// bytes of UTF-8 names simply count as not blank.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

Recorder::Recorder(const std::string& folder, const std::shared_ptr<RecorderDependency>& dependency,
                   const std::shared_ptr<WidgetManager>& manager, QLApp* engine)
    : WidgetBroadcastProvider(manager), m_folder(folder), m_dependency(dependency), m_engine(engine) {
    if (!m_folder.empty()) {
        const std::lock_guard lock(m_folder_mutex);
        // With an error_code, a folder that cannot be made does not throw filesystem_error out of
        // the constructor.
        std::error_code ignored;
        std::filesystem::create_directories(m_folder, ignored);
    }
}

bool Recorder::isRecording() const {
    return m_engine != nullptr && mainWidget(m_engine, kRecordingWidget)->Value() != 0;
}

// The value is stored before the broadcast, so a listener that calls getTake() in response gets
// the new take. Setting the same take again is announced too.
void Recorder::setTake(int64_t take) {
    m_take = take;
    broadcastWidget(kTakeWidget, "");
}

bool Recorder::isAcceptableFileName(const std::string& file_name) {
    // all_of is true for an empty range, so this refuses the empty name as well.
    if (std::all_of(file_name.begin(), file_name.end(), isBlank)) {
        return false;
    }
    if (file_name.find('/') != std::string::npos || file_name.find('\0') != std::string::npos) {
        return false;
    }
    // Only these two exact names are special once "/" is ruled out; "..." and "a..b" are ordinary
    // file names and pass.
    return file_name != "." && file_name != "..";
}

bool Recorder::setFileName(const std::string& file_name) {
    // The name is joined to the folder as it stands: anything that could climb out of the folder, or
    // that names the folder itself, would have the engine write somewhere else.
    if (!isAcceptableFileName(file_name)) {
        return false;
    }
    m_file_name = file_name;
    broadcastWidget(kFileNameWidget, "");
    return true;
}

std::string Recorder::buildFilePathString() const {
    // The empty result tells the callers that there is no file to work on; joining an empty name
    // would give them the folder instead.
    if (m_folder.empty() || m_file_name.empty()) {
        return "";
    }
    return PathUtility::combine(m_folder, m_file_name);
}

void Recorder::startRecording() {
    const std::string path = buildFilePathString();
    // The same DoIt() on the recording widget both starts and stops, so without the isRecording()
    // test a second call would end the running recording.
    if (m_engine == nullptr || path.empty() || isRecording()) {
        return;
    }
    // Counted before the usage event is sent: the first recording after a reset is reported as
    // take 1.
    setTake(m_take + 1);
    // The path goes in before the switch, so the engine knows the file when it starts.
    mainWidget(m_engine, kRecordingPathWidget)->DoIt(path);
    mainWidget(m_engine, kRecordingWidget)->DoIt();
    sendUsageEvent(RecordingEvent::started);
}

void Recorder::stopRecording() {
    if (m_engine == nullptr || !isRecording()) {
        return;
    }
    mainWidget(m_engine, kRecordingWidget)->DoIt();
    sendUsageEvent(RecordingEvent::stopped);
}

// Any missing link, from the dependency to the room, drops the event silently. A room without a
// name is reported with an empty one.
void Recorder::sendUsageEvent(RecordingEvent event) const {
    const auto dependency = m_dependency.lock();
    if (!dependency) {
        return;
    }
    const auto log_creator = dependency->logCreatorDelegate();
    const auto studio = dependency->studioDataSource();
    if (!log_creator || !studio) {
        return;
    }
    const auto room = studio->getProperty();
    if (!room) {
        return;
    }
    const auto take = static_cast<int32_t>(m_take);
    const std::string name = room->parameter.name.value_or("");
    if (event == RecordingEvent::started) {
        log_creator->sendStartingRecording(take, room->id, name);
    } else {
        log_creator->sendStoppingRecording(take, room->id, name);
    }
}

void Recorder::presentLastFile() {
    const auto dependency = m_dependency.lock();
    const auto navigator = dependency ? dependency->navigatorDelegate() : nullptr;
    // Built from the current file name, so after setFileName() this points at the new name,
    // whether or not anything was recorded under it.
    const std::string path = buildFilePathString();
    if (!navigator || path.empty()) {
        return;
    }
    navigator->presentLocalContent(path);
}

void Recorder::playLastFile() {
    const std::string path = buildFilePathString();
    if (m_engine == nullptr || path.empty() || isRecording()) {
        return;
    }
    QLWidgetBinder* metronome = mainWidget(m_engine, kMetronomeWidget);
    // DoIt() is called only while the flag is set, so a metronome that is off is left alone.
    if (metronome->Flag()) {
        metronome->DoIt();
    }
    // Source and file are set before the play widget is triggered at the end.
    mainWidget(m_engine, kPlayerSourceWidget)->DoIt(kPlayerSourceAudioFile);
    mainWidget(m_engine, kPlayerFileWidget)->DoIt(path);
    // Opening the player tool is optional: without a dependency or navigator, playback still
    // starts below.
    if (const auto dependency = m_dependency.lock()) {
        if (const auto navigator = dependency->navigatorDelegate()) {
            navigator->triggerNavigation(kOpenToolNavigation, Identifier::WebTool::audioPlayer);
        }
    }
    mainWidget(m_engine, kPlayerPlayWidget)->DoIt();
}

}  // namespace VELTRANO
