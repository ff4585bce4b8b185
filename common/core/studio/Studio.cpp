#include "Studio.h"

namespace VELTRANO {

Studio::Studio() : m_rack(std::make_shared<Rack>()) {}

void Studio::pushPanelMember(const QLPanelMember& panel) {
    m_panels.push_back(panel);
}

QLPanelMember* Studio::getPanelMember(const std::string& client_id) const {
    if (!m_rack) {
        return nullptr;
    }
    const std::shared_ptr<Console> console = m_rack->getConsole(client_id);
    return console ? console->getMember() : nullptr;
}

QLPanelMember* Studio::getPanelMember(std::int64_t index) {
    if (!m_rack || m_panels.size() != kPanelCount || index < 0 ||
        index >= static_cast<std::int64_t>(kPanelCount)) {
        return nullptr;
    }
    return &m_panels[static_cast<std::size_t>(index)];
}

}  // namespace VELTRANO
