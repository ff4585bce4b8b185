/*
 * Lets a test steer the local event collector and read back what it received. A Collector sends
 * named control commands to the shared service process: it clears old records when constructed,
 * then sets the key and the answers to give. The logger under test posts to address(), and
 * waitForEvents() polls until enough requests have arrived. The state lives in the service
 * process, so two Collector objects see and change the same records. For conditions inside the
 * test itself there is the polling helper at the end.
 */
#pragma once
// The analytics event collector of the local web services, as the usage-event tests drive it.

#include <Base64Codec.h>
#include <WebApiServiceFixture.h>

#include <picojson.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {

/** One request the collector read: its path, header lines in order, body bytes and what it answered. */
struct CollectedEvent {
    std::string path;
    std::vector<std::string> headers;
    std::string body;
    std::string outcome;  // "200", "403", "500", "dropped" or "stalled"
};

class Collector {
public:
    // Clearing here removes what an earlier test left behind, so construct the Collector before
    // the logger sends anything.
    Collector() : m_process(WebApiService::shared().process()) { m_process.control("collector/clear"); }

    std::string address(const std::string& table) const {
        return m_process.collectorBase() + "/postback/v3/event/veltrano_source/" + table;
    }
    void setKey(const std::string& key) const {
        m_process.control("collector/key", object({{"key", picojson::value(key)}}));
    }
    // Const like the other commands: it changes the service process, not this object.
    void answer(int status, int count) const {
        m_process.control("collector/answer", object({{"status", number(status)}, {"count", number(count)}}));
    }
    void drop(int count) const { m_process.control("collector/drop", object({{"count", number(count)}})); }
    void stall(bool on) const { m_process.control("collector/stall", object({{"on", picojson::value(on)}})); }

    std::vector<CollectedEvent> events() const { return read().first; }
    int stalled() const { return read().second; }

    /** Waits (at most 30 s) until `count` requests were read; the requests then. */
    std::vector<CollectedEvent> waitForEvents(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // After the time limit the list can be shorter than asked for, and it can also be longer,
        // so callers check its size.
        std::vector<CollectedEvent> seen = events();
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = events();
        }
        return seen;
    }

    /** The lines the logger wrote itself: without those libcurl adds. */
    static std::vector<std::string> ownLines(const CollectedEvent& event) {
        std::vector<std::string> out;
        for (const std::string& line : event.headers) {
            // rfind with position 0 matches only at the start of the line, so a header that merely
            // contains one of these names is kept.
            if (line.rfind("Host:", 0) != 0 && line.rfind("Accept:", 0) != 0 &&
                line.rfind("Content-Length:", 0) != 0) {
                out.push_back(line);
            }
        }
        return out;
    }

private:
    static std::string object(picojson::object members) { return picojson::value(members).serialize(); }
    // picojson holds numbers as double, which represents each int exactly.
    static picojson::value number(int n) { return picojson::value(static_cast<double>(n)); }

    // Events and the stalled count come from one reply and belong to the same moment. events() and
    // stalled() each make their own round trip, so their results can differ in time.
    std::pair<std::vector<CollectedEvent>, int> read() const {
        picojson::value answer;
        picojson::parse(answer, m_process.control("collector/events"));
        std::vector<CollectedEvent> out;
        for (const picojson::value& entry : answer.get("events").get<picojson::array>()) {
            CollectedEvent event;
            event.path = entry.get("path").to_str();
            // The body travels as Base64, which carries bytes that a JSON string could not hold as
            // they are.
            event.body = VELTRANO::Base64Codec::decode(entry.get("body").to_str());
            event.outcome = entry.get("outcome").to_str();
            for (const picojson::value& line : entry.get("headers").get<picojson::array>()) {
                event.headers.push_back(line.to_str());
            }
            out.push_back(std::move(event));
        }
        return {out, static_cast<int>(answer.get("stalled").get<double>())};
    }

    veltrano::test::WebServicesProcess& m_process;
};

/** Polls `done` every 5 ms for at most 30 s; whether it came true. */
template <class Condition>
bool eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Checked before the first sleep, so a condition that already holds returns at once. It runs
    // on the caller's thread and has to do its own locking.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace veltrano_test
