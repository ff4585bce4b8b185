#pragma once

#include "StandinJournal.h"

#include <IReception.h>
#include <UriCommand.h>

#include <memory>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace VELTRANO::CoreStandin {

/**
 * A reception whose nominated room the test or program sets; the core's calls are recorded in the
 * journal, if given (a nomination with the command's path). A room nominated with `nominateRoom` can be
 * entered (it carries its entry mode) until the studio withdraws it. Any thread.
 */
class StandinReception final : public IReception {
public:
    explicit StandinReception(std::shared_ptr<StandinJournal> journal = nullptr)
        : m_journal(std::move(journal), "Reception") {}

    void initialize() override { m_journal.record("initialize"); }
    void finalize() override { m_journal.record("finalize"); }
    bool nominate(const std::shared_ptr<JoinGroupCommand>& command) override {
        m_journal.record("nominate " + (command ? command->getPath() : std::string()));
        return true;
    }
    bool nominate(const std::string&) override { return false; }
    bool nominate(const ReceptionParameter&) override { return true; }
    bool nominatePassword(const std::string&) override { return true; }
    void historyReplaced() override { m_journal.record("historyReplaced"); }
    void roomClientPrepared() override { m_journal.record("roomClientPrepared"); }

    std::optional<std::string> getPassword() const override { return std::nullopt; }
    std::string getNomineeJsonString() const override { return {}; }
    std::string getReceptionParameterJsonString() const override { return {}; }
    std::string getRoomHistoryJsonString() const override { return {}; }

    std::optional<RoomProperty> getNominee() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nominee;
    }

    void setNominee(std::optional<RoomProperty> nominee) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nominee = std::move(nominee);
    }

    /** Nominates the bare room `room_id` for entering with `mode`. */
    void nominateRoom(const std::string& room_id, std::uint32_t mode) {
        RoomProperty room;
        room.id = room_id;
        room.isNominationOnly = true;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nominee = room;
        ReceptionParameter parameter;
        parameter.id = room_id;
        parameter.mode = mode;
        m_parameter = parameter;
    }

    std::optional<ReceptionParameter> getParameter() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_parameter;
    }
    bool canEnter() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nominee && !m_nominee->id.empty();
    }
    bool unnominate(bool record) override {
        m_journal.record(record ? "unnominate recorded" : "unnominate");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nominee.reset();
        m_parameter.reset();
        return true;
    }

private:
    JournalWriter m_journal;
    mutable std::mutex m_mutex;
    std::optional<RoomProperty> m_nominee;
    std::optional<ReceptionParameter> m_parameter;
};

}  // namespace VELTRANO::CoreStandin
