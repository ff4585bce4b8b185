/*
 * Holds the signed-in user's profile, the catalogs and dictionaries and the session history under
 * one mutex, and refreshes them from the web service. A download method gives the web client a
 * callback with a weak pointer; the answer is decoded, put in place under the lock, and announced
 * once the lock is released. Announcements carry no data, so listeners read the getters again. A
 * received profile replaces the held one when it is newer or belongs to another user, and
 * favourites are filtered against the dictionaries whichever of the two arrives last. Bus keys
 * subscribed in initialize start the repeated downloads.
 */
#include "ProfileManager.h"

#include "Activity.h"
#include "ProfileV1.h"

#include <Broadcaster.h>
#include <JsonSerializer.h>
#include <MainQueue.h>
#include <NavigatorDelegate.h>

#include <algorithm>
#include <utility>

namespace VELTRANO {

namespace {

constexpr const char* kTwitter = "twitter";

bool isSuccess(const WebResponse& response) {
    return response.result == 0 && response.error.failed == 0;
}

// Flattens two kinds of absence into one: no link at all and a link without this field both give
// nothing, so a caller cannot tell them apart.
template <typename Value>
std::optional<Value> memberOf(const std::optional<ProfileLink>& link,
                              std::optional<Value> ProfileLink::*field) {
    return link ? (*link).*field : std::nullopt;
}

template <typename Value>
std::optional<Value> memberOf(const std::optional<SocialLink>& links,
                              std::optional<Value> SocialLink::*field) {
    return links ? (*links).*field : std::nullopt;
}

// Searches the list in place, so isFavorite and isBlocked copy no ids.
bool lists(const std::optional<std::vector<std::string>>& ids, const std::string& user_id) {
    return ids && std::find(ids->begin(), ids->end(), user_id) != ids->end();
}

}  // namespace

ProfileManager::ProfileManager(const std::shared_ptr<ProfileManagerDependency>& dependency,
                               const std::shared_ptr<ProfileAccessDelegate>& access,
                               const std::shared_ptr<WidgetManager>& widgets)
    : WidgetBroadcastProvider(widgets), m_dependency(dependency), m_access(access) {}

// Call it once a shared_ptr owns the manager: before that, weak_from_this is empty and the
// handlers would find no object to work on. Without a broadcaster nothing is subscribed, and
// downloads happen only when someone calls them.
void ProfileManager::initialize() {
    const auto main = broadcaster();
    if (!main) {
        return;
    }
    const std::weak_ptr<ProfileManager> weak = weak_from_this();
    // The weak pointer keeps the stored handlers from prolonging the manager's life; a key that
    // arrives after its end does nothing.
    const auto profile = [weak](const Notification&) {
        if (const auto self = weak.lock()) {
            self->downloadProfile();
        }
    };
    // After each of these events the server's profile may differ from the held one. Link and part
    // changes have no download of their own, so they fetch the whole profile too.
    for (const Notification::Key key :
         {Notification::Key::webApiInitialized, Notification::Key::profileUploaded,
          Notification::Key::twitterLinked, Notification::Key::twitterUnlinked,
          Notification::Key::partUploaded}) {
        main->subscribe(weak, key, profile);
    }
    // Leaving a studio refreshes the activities alone, from which the session history is built.
    main->subscribe(weak, Notification::Key::studioExited, [weak](const Notification&) {
        if (const auto self = weak.lock()) {
            self->downloadActivities();
        }
    });
}

void ProfileManager::finalize() {
    if (const auto main = broadcaster()) {
        // The weak pointer is the owner that initialize named when subscribing, so this one call
        // stands for all six subscriptions.
        main->unsubscribe(weak_from_this());
    }
}

// ---- catalogs and dictionaries ----

std::string ProfileManager::getAvatarCatalog() const {
    // The JSON is built with the lock held, so an answer on another thread cannot replace the
    // catalog halfway through.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_avatar_catalog.jsonString();
}

std::string ProfileManager::getSpecialAvatarCatalog() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_special_avatar_catalog.jsonString();
}

std::vector<std::string> ProfileManager::getAvailableParts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_part_dictionary.availableKeys();
}

std::vector<std::string> ProfileManager::getAvailableGenres() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_genre_dictionary.availableKeys();
}

std::vector<std::string> ProfileManager::getAvailableProducts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_product_dictionary.availableKeys();
}

std::string ProfileManager::getPartDictionary() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_part_dictionary.jsonString();
}

std::string ProfileManager::getGenreDictionary() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_genre_dictionary.jsonString();
}

std::string ProfileManager::getProductDictionary() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_product_dictionary.jsonString();
}

// Shared by the catalogs and dictionaries: decodes a body into the given member and announces its
// widget. A false result means that nothing changed and nothing was announced.
template <typename Record>
bool ProfileManager::decodeInto(const std::string& body, Record ProfileManager::*member,
                                std::int64_t widget) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Decoding works on a copy, so a body that fails midway leaves the held record whole. The
        // lock covers copy, decoding and replacement, which keeps two answers for the same member
        // from mixing.
        Record record = this->*member;
        if (!JsonSerializer::deserializeInto(body, record)) {
            return false;
        }
        this->*member = std::move(record);
    }
    // Outside the block above, because a listener that reads a getter in response needs the same
    // mutex.
    broadcastWidget(widget, std::string());
    return true;
}

// The common path of the five list downloads. The return value tells whether the request was
// taken, not whether its answer was usable; that is what the callback returns.
template <typename Record>
bool ProfileManager::requestList(bool (ProfileAccessDelegate::*request)(WebResultCallback),
                                 Record ProfileManager::*member, std::int64_t widget,
                                 void (ProfileManager::*after)()) {
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    const std::weak_ptr<ProfileManager> weak = weak_from_this();
    // Pointers to members are captured rather than references into the manager, so nothing dangles
    // if it is destroyed before the answer.
    return ((*access).*request)([weak, member, widget, after](const WebResponse& response) {
        const auto self = weak.lock();
        // The order matters: self is tested before it is used, and decodeInto, which changes
        // state, runs last and only for a successful response.
        if (!isSuccess(response) || !self || !self->decodeInto(response.body, member, widget)) {
            return false;
        }
        // Runs after the new dictionary is in place, since the follow-ups filter against it.
        if (after != nullptr) {
            ((*self).*after)();
        }
        return true;
    });
}

bool ProfileManager::downloadAvatarCatalog() {
    return requestList(&ProfileAccessDelegate::downloadAvatarCatalog, &ProfileManager::m_avatar_catalog,
                       Widget::avatarCatalog);
}

bool ProfileManager::downloadSpecialAvatarCatalog() {
    return requestList(&ProfileAccessDelegate::downloadSpecialAvatarCatalog,
                       &ProfileManager::m_special_avatar_catalog, Widget::specialAvatarCatalog);
}

// A new dictionary may lack genres the held profile still lists, hence the follow-up that removes
// them.
bool ProfileManager::downloadGenreDictionary() {
    return requestList(&ProfileAccessDelegate::downloadGenreDictionary, &ProfileManager::m_genre_dictionary,
                       Widget::genreDictionary, &ProfileManager::sanitizeFavoriteGenres);
}

bool ProfileManager::downloadProductDictionary() {
    return requestList(&ProfileAccessDelegate::downloadProductDictionary,
                       &ProfileManager::m_product_dictionary, Widget::productDictionary,
                       &ProfileManager::sanitizeFavoriteProducts);
}

bool ProfileManager::downloadPartDictionary() {
    return requestList(&ProfileAccessDelegate::downloadPartDictionary, &ProfileManager::m_part_dictionary,
                       Widget::partDictionary);
}

// Removes the favourites the dictionary does not know, keeping the user's order and any
// duplicates. With rock and jazz available, a list of jazz, polka, rock becomes jazz, rock.
void ProfileManager::sanitizeFavorites(Dictionary ProfileManager::*dictionary,
                                       std::optional<std::vector<std::string>> ProfileParameter::*favorites,
                                       std::int64_t widget) {
    {
        // Under the one non-recursive mutex: the keys come from the member itself, not from a getter.
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::vector<std::string> available = (this->*dictionary).availableKeys();
        // A dictionary without keys, as before its download, must not filter: it would wipe out
        // every favourite. The filtering is made up for when the dictionary arrives, because its
        // download calls this again.
        if (available.empty()) {
            return;
        }
        std::optional<std::vector<std::string>>& held = m_profile.parameter.*favorites;
        // An absent list stays absent, while one whose keys are all unknown becomes an empty list;
        // callers can tell the two apart.
        if (held) {
            std::vector<std::string> kept;
            for (std::string& key : *held) {
                if (std::find(available.begin(), available.end(), key) != available.end()) {
                    // Moving the key out of the held list is fine because the whole list is
                    // replaced right after the loop.
                    kept.push_back(std::move(key));
                }
            }
            held = std::move(kept);
        }
    }
    // Sent even when no key was removed or the list is absent.
    broadcastWidget(widget, std::string());
}

void ProfileManager::sanitizeFavoriteGenres() {
    sanitizeFavorites(&ProfileManager::m_genre_dictionary, &ProfileParameter::favoriteGenres,
                      Widget::favoriteGenres);
}

void ProfileManager::sanitizeFavoriteProducts() {
    sanitizeFavorites(&ProfileManager::m_product_dictionary, &ProfileParameter::favoriteProducts,
                      Widget::favoriteProducts);
}

// ---- the own profile ----

LoadingStatus ProfileManager::getProfileStatus() const {
    // The status is loaded and stored apart from m_mutex, so asking for it does not wait for a
    // decode in progress.
    return m_status.load();
}

void ProfileManager::setStatus(LoadingStatus status) {
    m_status.store(status);
    broadcastWidget(Widget::profileStatus, std::string());
}

Profile ProfileManager::getProfile() const {
    return read<Profile>([](const Profile& p) { return p; });
}

std::string ProfileManager::getUserId() const {
    return read<std::string>([](const Profile& p) { return p.userId; });
}

std::optional<ProfileVisibility> ProfileManager::getVisibility() const {
    return read<std::optional<ProfileVisibility>>([](const Profile& p) { return p.parameter.visibility; });
}

std::optional<Avatar> ProfileManager::getAvatar() const {
    return read<std::optional<Avatar>>([](const Profile& p) { return p.parameter.avatar; });
}

std::optional<std::string> ProfileManager::getAvatarJson() const {
    // Serialises the copy that getAvatar returns, not the held avatar.
    const std::optional<Avatar> avatar = getAvatar();
    return avatar ? std::optional<std::string>(avatar->jsonString()) : std::nullopt;
}

std::optional<std::string> ProfileManager::getNickname() const {
    return read<std::optional<std::string>>([](const Profile& p) { return p.parameter.nickname; });
}

std::optional<std::string> ProfileManager::getIntroduction() const {
    return read<std::optional<std::string>>([](const Profile& p) { return p.parameter.introduction; });
}

std::optional<bool> ProfileManager::isBeginner() const {
    return read<std::optional<bool>>([](const Profile& p) { return p.parameter.isBeginner; });
}

std::optional<std::vector<std::string>> ProfileManager::getFavoriteGenres() const {
    return read<std::optional<std::vector<std::string>>>(
        [](const Profile& p) { return p.parameter.favoriteGenres; });
}

std::optional<std::vector<std::string>> ProfileManager::getFavoriteProducts() const {
    return read<std::optional<std::vector<std::string>>>(
        [](const Profile& p) { return p.parameter.favoriteProducts; });
}

std::optional<std::vector<std::string>> ProfileManager::getFavoriteUsers() const {
    return read<std::optional<std::vector<std::string>>>([](const Profile& p) { return p.favoriteUsers; });
}

std::optional<std::vector<std::string>> ProfileManager::getBlockedUsers() const {
    return read<std::optional<std::vector<std::string>>>([](const Profile& p) { return p.blockedUsers; });
}

std::optional<bool> ProfileManager::isLinkedTwitter() const {
    return read<std::optional<bool>>([](const Profile& p) -> std::optional<bool> {
        const std::optional<ProfileLink>& link = p.parameter.profileLink;
        // The type is itself optional. No link gives nothing, type "twitter" gives true, and a
        // link with another type or none gives false.
        return link ? std::optional<bool>(link->type == std::optional<std::string>(kTwitter)) : std::nullopt;
    });
}

std::optional<bool> ProfileManager::isLinkedNickname() const {
    return read<std::optional<bool>>(
        [](const Profile& p) { return memberOf(p.parameter.profileLink, &ProfileLink::isLinkedNickname); });
}

std::optional<bool> ProfileManager::isLinkedAvatar() const {
    return read<std::optional<bool>>(
        [](const Profile& p) { return memberOf(p.parameter.profileLink, &ProfileLink::isLinkedAvatar); });
}

std::optional<bool> ProfileManager::isEnabledAutoTweet() const {
    // Comes from the parameter itself, not from profileLink like the two flags above, so it can
    // have a value while no account is linked.
    return read<std::optional<bool>>([](const Profile& p) { return p.parameter.isEnabledAutoTweet; });
}

std::optional<std::string> ProfileManager::getTwitterName() const {
    return read<std::optional<std::string>>(
        [](const Profile& p) { return memberOf(p.parameter.socialLinks, &SocialLink::twitter); });
}

std::optional<std::string> ProfileManager::getInstagramName() const {
    return read<std::optional<std::string>>(
        [](const Profile& p) { return memberOf(p.parameter.socialLinks, &SocialLink::instagram); });
}

std::optional<std::string> ProfileManager::getFacebookUri() const {
    return read<std::optional<std::string>>(
        [](const Profile& p) { return memberOf(p.parameter.socialLinks, &SocialLink::facebook); });
}

std::optional<PartParameter> ProfileManager::getPartParameter() const {
    return read<std::optional<PartParameter>>([](const Profile& p) { return p.lastPlayedPart; });
}

std::string ProfileManager::getPart() const {
    const std::optional<PartParameter> part = getPartParameter();
    // No part and a part without a key both give "". A caller that needs key and own name from the
    // same moment should take getPartParameter once, as getPart and getCustomPart read separately.
    return part ? part->part.value_or(std::string()) : std::string();
}

std::string ProfileManager::getCustomPart() const {
    const std::optional<PartParameter> part = getPartParameter();
    return part ? part->customPart.value_or(std::string()) : std::string();
}

std::optional<std::string> ProfileManager::getCurrentStatusJsonString() const {
    const std::optional<UserStatus> status =
        read<std::optional<UserStatus>>([](const Profile& p) { return p.status; });
    if (!status) {
        return std::nullopt;
    }
    std::string text = status->jsonString();
    // An empty text becomes nothing, so a caller that gets a value has some JSON to pass on.
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

bool ProfileManager::isFavorite(const std::string& user_id) const {
    return read<bool>([&](const Profile& p) { return lists(p.favoriteUsers, user_id); });
}

bool ProfileManager::isBlocked(const std::string& user_id) const {
    return read<bool>([&](const Profile& p) { return lists(p.blockedUsers, user_id); });
}

// Only a change away from a known user discards data. From "" to "a" keeps the profile, and "a" to
// "a" does too; "a" to "b" and "a" to "" both reset it. Catalogs and dictionaries are kept in each
// case, as they are not the user's.
void ProfileManager::setUserId(const std::string& user_id) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Another user's profile, favourites and history must not stand for this one's.
        changed = !m_profile.userId.empty() && m_profile.userId != user_id;
        if (changed) {
            // The default's version of -1 lets any received profile from version 0 up replace it.
            // A reader that already holds the old history keeps its own shared copy.
            m_profile = Profile();
            m_session_history.reset();
        }
        m_profile.userId = user_id;
    }
    if (changed) {
        for (const std::int64_t widget : kProfileWidgets) {
            broadcastWidget(widget, std::string());
        }
        broadcastWidget(Widget::sessionHistory, std::string());
    }
    // Announced even when the id is the same as before.
    broadcastWidget(Widget::userId, std::string());
}

bool ProfileManager::downloadProfile() {
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    // Must come before the request: the answer runs on another thread and may set idle before this
    // method goes on. Set afterwards, loading could overwrite that idle and remain.
    setStatus(LoadingStatus::loading);
    const std::weak_ptr<ProfileManager> weak = weak_from_this();
    const bool queued = access->downloadMyProfile([weak](const WebResponse& response) {
        const auto self = weak.lock();
        return self && self->handleProfile(response);
    });
    if (!queued) {
        // No answer will ever come for it.
        setStatus(LoadingStatus::idle);
    }
    return queued;
}

// The last played part travels inside the profile, so this is a full profile download, status
// changes included.
bool ProfileManager::downloadPart() {
    return downloadProfile();
}

bool ProfileManager::handleProfile(const WebResponse& response) {
    const bool decoded = isSuccess(response) && decodeProfile(response.body);
    // Set after decoding, so a listener that waits for idle reads the new profile, and set for
    // failures too, so that loading ends.
    setStatus(LoadingStatus::idle);
    return decoded;
}

bool ProfileManager::decodeProfile(const std::string& body) {
    const std::unique_ptr<ProfileV1> web = JsonSerializer::deserialize<ProfileV1>(body);
    if (!web) {
        return false;
    }
    Profile received = web->profileV2();
    bool replaces = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Versions of different users do not compare, so another user's profile wins whatever its
        // version. An answer without a user id is judged by version alone: with version 5 held, a
        // 5 is ignored and a 6 replaces it.
        const bool other_user = !received.userId.empty() && received.userId != m_profile.userId;
        replaces = other_user || received.version > m_profile.version;
    }
    if (replaces) {
        setProfile(std::move(received));
    }
    // Posted even when the held profile was kept: the key tells that an answer was decoded, not
    // that a value changed.
    if (const auto main = broadcaster()) {
        main->postOnMainThread(Notification::Key::profileUpdated);
    }
    return true;
}

// Installs a received profile, completes its part, filters its favourites, announces its widgets
// and, if the nickname is missing or empty, asks the navigator to have the profile edited.
void ProfileManager::setProfile(Profile profile) {
    bool sufficient = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_profile = std::move(profile);
        const std::optional<std::vector<std::string>>& history = m_profile.customPartHistory;
        // The newest own part name is taken from the front of the history: with "Kazoo", "Cello"
        // there, customPart becomes "Kazoo", whatever the part key is. Without a last played part
        // none is created.
        if (m_profile.lastPlayedPart && history && !history->empty()) {
            m_profile.lastPlayedPart->customPart = history->front();
        }
        // Noted under the lock, so the decision below concerns this profile even if another
        // replaces it meanwhile.
        sufficient = m_profile.isSufficient();
    }
    // These calls take m_mutex themselves and would deadlock inside the block above. They come
    // before the broadcasts so that listeners read filtered lists.
    sanitizeFavoriteGenres();
    sanitizeFavoriteProducts();
    for (const std::int64_t widget : kProfileWidgets) {
        broadcastWidget(widget, std::string());
    }
    // A sufficient profile does not lower the flag here; ProfileEditor does that after an upload
    // that carries visibility.
    if (sufficient) {
        return;
    }
    // The navigator writes the user's state store on the main thread.
    MainQueue::postToMain([dependency = m_dependency] {
        const auto held = dependency.lock();
        if (const auto navigator = held ? held->navigatorDelegate() : nullptr) {
            navigator->setShouldEditProfile(true);
        }
    });
}

// ---- activities ----

std::shared_ptr<const SessionHistory> ProfileManager::getSessionHistory() const {
    // Hands out the shared object instead of a copy. That works because a new history replaces the
    // pointer and leaves the old object untouched for those still reading it.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session_history;
}

std::optional<std::string> ProfileManager::getSessionHistoryJsonString() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_session_history) {
        return std::nullopt;
    }
    std::string text = m_session_history->jsonString();
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

// Leaves the loading status alone, which speaks of the profile download only.
bool ProfileManager::downloadActivities() {
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    const std::weak_ptr<ProfileManager> weak = weak_from_this();
    return access->downloadMyActivities([weak](const WebResponse& response) {
        const auto self = weak.lock();
        return isSuccess(response) && self && self->handleActivities(response);
    });
}

bool ProfileManager::handleActivities(const WebResponse& response) {
    // An unreadable body keeps the earlier history, whereas a readable list without activities
    // goes on and replaces it.
    const std::optional<std::vector<Activity>> activities = readActivities(response.body);
    if (!activities) {
        return false;
    }
    // Grouping works on a local object before the lock is taken, so getters wait for no more than
    // the pointer swap.
    std::shared_ptr<SessionHistory> history = groupSessions(*activities);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_session_history = std::move(history);
    }
    broadcastWidget(Widget::sessionHistory, std::string());
    return true;
}

}  // namespace VELTRANO
