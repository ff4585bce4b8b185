#pragma once

#include "IRecorder.h"
#include "RecorderDependency.h"

#include <WidgetBroadcastProvider.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class QLApp;

namespace VELTRANO {

/**
 * The core's side of recording: the recordings folder, the take counter and the file name, and the
 * engine's recording controls on the main panel (59 recording on/off, 60 recording path) and its player
 * (64 metronome, 69 player source, 10 file path, 12 play). The engine writes the audio. Changes of the take
 * and of the name are announced as widgets 1 and 3 of panel 27.
 *
 * Main thread; the mutex guards only the creation of the folder.
 */
class Recorder final : public IRecorder, public WidgetBroadcastProvider {
public:
    /** Panel 27's widgets that the recorder announces. */
    static constexpr int64_t kTakeWidget = 1;
    static constexpr int64_t kFileNameWidget = 3;

    /**
     * Keeps the arguments and creates `folder` with its missing parents when it is not empty; a folder
     * that cannot be made is not reported (opening the file fails later, and the engine reports that).
     * `engine` may be null.
     */
    Recorder(const std::string& folder, const std::shared_ptr<RecorderDependency>& dependency,
             const std::shared_ptr<WidgetManager>& manager, QLApp* engine);
    ~Recorder() override = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    Recorder(Recorder&&) = delete;
    Recorder& operator=(Recorder&&) = delete;

    int64_t getTake() const override { return m_take; }
    std::string getFileName() const override { return m_file_name; }
    bool isRecording() const override;

    void resetTake() override { setTake(0); }
    void setTake(int64_t take) override;
    bool setFileName(const std::string& file_name) override;
    void startRecording() override;
    void stopRecording() override;
    void presentLastFile() override;
    void playLastFile() override;

    /** The folder joined with the file name; empty when either is empty. */
    std::string buildFilePathString() const;

    /** Whether a name can name a file inside the recordings folder (see `setFileName`). */
    static bool isAcceptableFileName(const std::string& file_name);

private:
    enum class RecordingEvent { started, stopped };
    void sendUsageEvent(RecordingEvent event) const;

    std::string m_folder;
    std::string m_file_name;
    int64_t m_take = 0;
    std::weak_ptr<RecorderDependency> m_dependency;
    std::mutex m_folder_mutex;
    QLApp* m_engine;
};

}  // namespace VELTRANO
