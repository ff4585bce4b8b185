#include "ProfileService.h"

#include <Identifier.h>
#include <ProfileContextDataSource.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>
#include <ProfileParameter.h>

#include <optional>
#include <utility>

namespace VELTRANO {

namespace {

constexpr int32_t kFirstWidget = 1;
constexpr int32_t kLastWidget = 26;

bool isKnown(int32_t widget_id) {
    return widget_id >= kFirstWidget && widget_id <= kLastWidget;
}

ServiceValueResult answer(ServiceValue value) {
    return {std::move(value), ServiceError::none};
}

/** A field the profile may lack: its value, or an answer with neither value nor error. */
template <typename Value>
ServiceValueResult present(std::optional<Value> value) {
    if (!value) {
        return {std::nullopt, std::nullopt};
    }
    return answer(ServiceValue{std::move(*value)});
}

ServiceAppendixResult options(std::vector<std::string> keys) {
    ServiceValueAppendix appendix;
    appendix.options = ServiceValueOptions{std::move(keys)};
    return {std::move(appendix), ServiceError::none};
}

std::shared_ptr<ProfileContextDataSource> profileContextOf(
    const std::shared_ptr<CoreContextDataSource>& core) {
    return std::dynamic_pointer_cast<ProfileContextDataSource>(core);
}

}  // namespace

std::string ProfileService::id() const {
    return Identifier::Service::profile;
}

std::shared_ptr<ProfileDataSource> ProfileService::profileDataSource() const {
    const auto context = profileContextOf(coreContextDataSource());
    return context ? context->profileDataSource() : nullptr;
}

std::shared_ptr<ProfileDelegate> ProfileService::profileDelegate() const {
    const auto context = profileContextOf(coreContextDataSource());
    return context ? context->profileDelegate() : nullptr;
}

ServiceValueResult ProfileService::value(int32_t widget_id, const std::string& /*entity_id*/) {
    const auto source = profileDataSource();
    if (!source) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoManagerValueMessage}};
    }
    const ProfileDataSource& profile = *source;
    switch (widget_id) {
        case 1:
            return answer(profile.getAvatarCatalog());
        case 2:
            return answer(profile.getSpecialAvatarCatalog());
        case 3:
            return answer(profile.getPartDictionary());
        case 4:
            return answer(profile.getGenreDictionary());
        case 5:
            return answer(profile.getProductDictionary());
        case 6:
            return answer(static_cast<int64_t>(profile.getProfileStatus()));
        case 7:
            return {std::nullopt, ServiceError::hasNoValue};
        case 8:
            return answer(profile.getUserId());
        case 9: {
            const auto visibility = profile.getVisibility();
            std::optional<std::string> key;
            if (visibility) {
                key = ProfileVisibilityUtility::key(*visibility);
            }
            return present(key && !key->empty() ? key : std::nullopt);
        }
        case 10:
            return present(profile.getNickname());
        case 11:
            return present(profile.getIntroduction());
        case 12:
            return present(profile.isBeginner());
        case 13:
            return present(profile.getFavoriteGenres());
        case 14:
            return present(profile.getFavoriteProducts());
        case 15:
            return present(profile.getAvatarJson());
        case 16:
            return present(profile.isLinkedTwitter());
        case 17:
            return present(profile.isLinkedNickname());
        case 18:
            return present(profile.isLinkedAvatar());
        case 19:
            return present(profile.isEnabledAutoTweet());
        case 20:
            return present(profile.getTwitterName());
        case 21:
            return present(profile.getInstagramName());
        case 22:
            return present(profile.getFacebookUri());
        case 23:
            return present(profile.getCurrentStatusJsonString());
        case 24:
            return present(profile.getSessionHistoryJsonString());
        case 25:
            return answer(profile.getPart());
        case 26:
            return answer(profile.getCustomPart());
        default:
            return {std::nullopt, ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult ProfileService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    const auto source = profileDataSource();
    if (!source) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoManagerAppendixMessage}};
    }
    switch (widget_id) {
        case 13:
            return options(source->getAvailableGenres());
        case 14:
            return options(source->getAvailableProducts());
        case 25:
            return options(source->getAvailableParts());
        default:
            return {std::nullopt,
                    isKnown(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
    }
}

ServiceError ProfileService::act(int32_t widget_id, const std::string& /*entity_id*/,
                                 const ServiceValue& /*value*/) {
    const auto delegate = profileDelegate();
    if (!delegate) {
        return ServiceError{ServiceError::internal.code, kNoManagerActionMessage};
    }
    switch (widget_id) {
        case 6:
            (void)delegate->downloadProfile();
            return ServiceError::none;
        case 7:
            (void)delegate->downloadPart();
            return ServiceError::none;
        default:
            return isKnown(widget_id) ? ServiceError::hasNoAction : ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
