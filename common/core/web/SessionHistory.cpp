#include "SessionHistory.h"

#include <cereal/archives/json.hpp>

#include <exception>
#include <sstream>

namespace VELTRANO {

std::string SessionHistory::jsonString() const {
    std::ostringstream out;
    try {
        cereal::JSONOutputArchive archive(out,
                                          cereal::JSONOutputArchive::Options(
                                              324, cereal::JSONOutputArchive::Options::IndentChar::space, 0));
        archive.setNextName("records");
        archive.startNode();
        archive.makeArray();
        for (const SessionRecord& record : m_records) {
            archive.startNode();
            archive(cereal::make_nvp("timestamp", record.timestamp),
                    cereal::make_nvp("roomName", record.roomName));
            archive.setNextName("userIds");
            archive.startNode();
            archive.makeArray();
            for (const std::string& id : record.userIds) {
                archive(id);
            }
            archive.finishNode();
            archive.finishNode();
        }
        archive.finishNode();
    } catch (const std::exception&) {
        return std::string();
    }
    return out.str();
}

std::set<std::string> SessionHistory::allUserIds() const {
    std::set<std::string> ids;
    for (const SessionRecord& record : m_records) {
        ids.insert(record.userIds.begin(), record.userIds.end());
    }
    return ids;
}

}  // namespace VELTRANO
