#include "Promotion.h"

#include <InformationJson.h>
#include <LenientJson.h>

#include <exception>

namespace VELTRANO {

void TimeRange::load(cereal::JSONInputArchive& archive) {
    (void)(lenient::read(archive, "startTime", startTime) && lenient::read(archive, "endTime", endTime));
}

void TimeRange::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("startTime", startTime), cereal::make_nvp("endTime", endTime));
}

void TimeRange::loadMember(cereal::JSONInputArchive& archive, const char* name, TimeRange& range) {
    if (lenient::enter(archive, name, false)) {
        range.load(archive);
        archive.finishNode();
    }
}

void TimeRange::saveMember(cereal::JSONOutputArchive& archive, const char* name, const TimeRange& range) {
    archive.setNextName(name);
    archive.startNode();
    range.save(archive);
    archive.finishNode();
}

PromotionEventStatus PromotionItem::statusAt(int64_t now) const {
    const TimeRange& r = registrationPeriod;
    const TimeRange& d = displayPeriod;
    if (r.startTime <= now) {
        if (now <= r.endTime) {
            return PromotionEventStatus::ongoing;
        }
    } else if (d.startTime <= now) {
        return PromotionEventStatus::upcoming;
    }
    if (r.endTime >= now) {
        return PromotionEventStatus::archived;
    }
    return now > d.endTime ? PromotionEventStatus::archived : PromotionEventStatus::ended;
}

void PromotionItem::load(cereal::JSONInputArchive& archive) {
    if (!lenient::read(archive, "id", id) || !TranslationContainer::loadMember(archive, Key::title, title)) {
        return;
    }
    Translation read;
    if (TranslationContainer::loadMember(archive, Key::headline, read)) {
        headline = std::move(read);
    }
    TimeRange::loadMember(archive, "registrationPeriod", registrationPeriod);
    TimeRange::loadMember(archive, "displayPeriod", displayPeriod);
}

void PromotionItem::save(cereal::JSONOutputArchive& archive, int64_t now) const {
    archive(cereal::make_nvp("id", id));
    TranslationContainer::saveMember(archive, Key::title, title);
    if (headline) {
        TranslationContainer::saveMember(archive, Key::headline, *headline);
    }
    TimeRange::saveMember(archive, "registrationPeriod", registrationPeriod);
    TimeRange::saveMember(archive, "displayPeriod", displayPeriod);
    archive(cereal::make_nvp(Key::status, PromotionEventStatusUtility::key(statusAt(now))));
}

void Promotion::load(cereal::JSONInputArchive& archive) {
    if (information::loadItems(archive, Key::cloudItems, items, true)) {
        fetchedAt = InformationClock::system()->now();
    }
}

void Promotion::save(cereal::JSONOutputArchive& archive) const {
    PromotionAt{*this, InformationClock::system()->nowSeconds()}.save(archive);
}

void PromotionAt::save(cereal::JSONOutputArchive& archive) const {
    archive.setNextName(Promotion::Key::items);
    archive.startNode();
    archive.makeArray();
    for (const PromotionItem& item : promotion.items) {
        archive.startNode();
        item.save(archive, now);
        archive.finishNode();
    }
    archive.finishNode();
}

}  // namespace VELTRANO
