#pragma once

#include "SessionRecord.h"

#include <set>
#include <string>
#include <vector>

namespace VELTRANO {

/** The member's past sessions in the order they were added, written for the tool pages as JSON. Not
 *  locked: one owner thread. */
class SessionHistory final {
public:
    void clear() { m_records.clear(); }
    void addRecord(const SessionRecord& record) { m_records.push_back(record); }
    const std::vector<SessionRecord>& records() const { return m_records; }

    /**
     * {"records": [{"timestamp": n, "roomName": s, "userIds": [s, ...]}, ...]}, a line break before every
     * member and element and no indentation; "" when writing fails.
     */
    std::string jsonString() const;
    /** The union of every record's user ids. */
    std::set<std::string> allUserIds() const;

private:
    std::vector<SessionRecord> m_records;
};

}  // namespace VELTRANO
