/*
 * Lists the MIDI endpoints of one direction for the user to choose from, and finds the chosen one
 * again when a device opens. The link between the two is the endpoint's position in the platform's
 * list, kept as text under kIdStr. resolve fetches the list afresh and goes by that position
 * alone, not by the name.
 */
#include <QLMIDIPortWithEPList.h>

#include <glib.h>

#include <charconv>
#include <string>

namespace {

// Longer names, or names that are not UTF-8, are left out of the list.
constexpr size_t kMaxNameBytes = 2048;

bool isShowableName(const std::string& name) {
    // The length is passed explicitly, so a name with a NUL byte inside is refused as well.
    return name.size() <= kMaxNameBytes &&
           g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

}  // namespace

QLMIDIPortWithEPList::QLMIDIPortWithEPList(bool sources, PLATFORM_MIDI_BACKEND backend)
    : m_sources(sources), m_backend(backend) {}

bool QLMIDIPortWithEPList::IsDummyEndpoint(const QLMIDIEndPoint& endpoint) {
    return endpoint.name == "--";
}

std::vector<PLATFORM_MIDI_ENDPOINT> QLMIDIPortWithEPList::platformList() const {
    std::vector<PLATFORM_MIDI_ENDPOINT> found;
    if (m_backend != PLATFORM_MIDI_BACKEND_NONE) {
        platform_midi_ListEndpoints(m_backend, m_sources, &found);  // a failure leaves it empty
    }
    return found;
}

// The returned reference is to a member that the next call refills. The dummy entry comes last and
// is there even when no endpoint was found.
const std::vector<QLMIDIEndPoint>& QLMIDIPortWithEPList::EndPointList() {
    m_list.clear();
    const std::vector<PLATFORM_MIDI_ENDPOINT> found = platformList();
    for (size_t position = 0; position < found.size(); ++position) {
        if (!isShowableName(found[position].name)) {
            continue;
        }
        // The id counts skipped names too, since resolve indexes the unfiltered list: if the
        // second of three is left out, the ids are "0" and "2".
        m_list.push_back(QLMIDIEndPoint{found[position].name, {{kIdStr, std::to_string(position)}}});
    }
    m_list.push_back(m_dummy);
    return m_list;
}

bool QLMIDIPortWithEPList::resolve(const QLMIDIEndPoint& endpoint, PLATFORM_MIDI_ENDPOINT* out) const {
    // Stays 0, the first endpoint, when the id is missing or is not entirely a number, such as
    // "12x".
    long long position = 0;
    const auto key = endpoint.keys.find(kIdStr);
    if (key != endpoint.keys.end()) {
        const std::string& text = key->second;
        long long parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
        if (error == std::errc() && end == text.data() + text.size()) {
            position = parsed;
        } else if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
            return false;  // a number, but past any list
        }
    }
    const std::vector<PLATFORM_MIDI_ENDPOINT> found = platformList();
    // A negative id such as "-1" parses and is refused here, as is every position when the list is
    // empty.
    if (position < 0 || static_cast<unsigned long long>(position) >= found.size()) {
        return false;
    }
    *out = found[static_cast<size_t>(position)];
    return true;
}

void QLMIDIPortWithEPList::ensurePlaceholderClient() const {
    platform_midi_EnsurePlaceholderClient(m_backend);
}
