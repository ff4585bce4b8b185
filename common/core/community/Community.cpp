/*
 * Keeps the searched, random, favourite and blocked user lists together with a cache of single
 * users, and serves them to pages as JSON text. A request goes to the access delegate with a
 * callback that holds a weak reference and the current generation. What the answer changes is
 * stored under the mutex and announced by widget broadcasts once the lock is released. Users from
 * random, favourite and profile answers also pass through the cache update, which copies their
 * content into the lists. Losing the login raises the generation, so that answers to earlier
 * requests are ignored.
 */
#include "Community.h"

#include "UserCatalogV1.h"
#include "UserV1.h"

#include <Broadcaster.h>
#include <JsonSerializer.h>
#include <LifecycleState.h>
#include <LogCreatorDelegate.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>
#include <SessionHistory.h>
#include <TextValidator.h>

#include <LenientJson.h>

#include <algorithm>
#include <utility>

namespace VELTRANO {

namespace {

bool isSuccess(const WebResponse& response) {
    return response.result == 0 && response.error.failed == 0;
}

/** Copies what a cache entry or catalog entry carries of a user, never the id it is found by. */
void assignContent(User& target, const User& source) {
    target.isLoading = source.isLoading;
    target.exists = source.exists;
    target.property = source.property;
    target.fetchedAt = source.fetchedAt;
}

// Gives the first entry with that id, or null. The pointer leads into the vector, so it may be
// used only while the mutex is held and the list is not changed.
User* firstEntry(UserCatalog& catalog, const std::string& user_id) {
    const auto found = std::find_if(catalog.users.begin(), catalog.users.end(),
                                    [&](const User& user) { return user.property.userId == user_id; });
    return found == catalog.users.end() ? nullptr : &*found;
}

// A missing catalog gives the empty text, while a catalog without users is still serialized, so
// the two can be told apart.
std::string jsonOf(const std::unique_ptr<UserCatalog>& catalog) {
    return catalog ? catalog->jsonString() : std::string();
}

/** The pages' form of a report: "userId" first (without it nothing else is read), "reason", "details". */
struct ReportReader {
    ReportParameter parameter;

    void load(cereal::JSONInputArchive& archive) {
        if (!lenient::read(archive, ReportParameter::Key::userId, parameter.userId)) {
            // The reader is still returned to the caller with its empty id, and `reportUser`
            // refuses it there.
            return;
        }
        std::string reason;
        if (lenient::read(archive, ReportParameter::Key::reason, reason)) {
            // A text that names no known reason becomes `none`, which `reportUser` refuses as
            // well.
            parameter.reason = ReportReasonUtility::value(reason);
        }
        std::string details;
        if (lenient::read(archive, ReportParameter::Key::details, details)) {
            parameter.details = std::move(details);
        }
    }
};

}  // namespace

// The widgets of the catalogs in the order every pass over them takes.
struct Community::Slot {
    // The order must match the one `catalogs` gives, because the update passes use one index for
    // both: index 2 is the favourite catalog here and there.
    static constexpr std::int64_t kWidgets[] = {Widget::searchedCatalog, Widget::randomCatalog,
                                                Widget::favoriteCatalog, Widget::blockedCatalog};
};

// An absent platform is treated like one that is neither iOS nor Android and gets 6.
std::int64_t Community::randomCatalogSize(const std::optional<Platform>& platform) {
    if (platform && (*platform == Platform::ios || *platform == Platform::android)) {
        return 3;
    }
    return 6;
}

// Favourite and blocked lists start as empty catalogs, searched and random ones as null;
// `forgetUser` goes back to the same state. The size for random users can still change through
// `configureRandomCatalogSize`.
Community::Community(const std::shared_ptr<CommunityDependency>& dependency,
                     const std::shared_ptr<CommunityAccessDelegate>& access,
                     const std::shared_ptr<WidgetManager>& widgets, std::optional<Platform> platform,
                     Seam seam)
    : WidgetBroadcastProvider(widgets),
      m_dependency(dependency),
      m_access(access),
      m_seam(std::move(seam)),
      m_favorite(std::make_unique<UserCatalog>()),
      m_blocked(std::make_unique<UserCatalog>()),
      m_random_catalog_size(randomCatalogSize(platform)) {}

void Community::configureRandomCatalogSize(Platform platform) {
    const auto value = static_cast<std::int32_t>(platform);
    // The enum may have been cast from an outside number, so its range is tested first: -1 or 4
    // leaves the size as it was.
    if (value >= 0 && value <= 3) {
        m_random_catalog_size = randomCatalogSize(platform);
    }
}

void Community::initialize() {
    const auto main = broadcaster();
    if (!main) {
        return;
    }
    // `weak_from_this` gives an empty pointer until a shared_ptr owns the object, so this cannot
    // be done in the constructor. The handlers lock the weak pointer on each call and do nothing
    // once the object is gone.
    const std::weak_ptr<Community> weak = weak_from_this();
    main->subscribe(weak, Notification::Key::profileUpdated, [weak](const Notification&) {
        if (const auto self = weak.lock()) {
            self->onProfileUpdated();
        }
    });
    main->subscribe(weak, Notification::Key::loginState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* state = notification.payload<LoginState>();
        // Every state other than `loggedIn` clears the user's data; a notification without a login
        // state is ignored.
        if (self && state != nullptr && *state != LoginState::loggedIn) {
            self->forgetUser();
        }
    });
}

void Community::finalize() {
    if (const auto main = broadcaster()) {
        main->unsubscribe(weak_from_this());
    }
}

// The seam can supply the clock; otherwise the wall clock is cut to microseconds. The wall clock
// can be set back, so two readings may give a negative age, which `fetchProfile` allows for.
Community::TimePoint Community::now() const {
    if (m_seam.now) {
        return m_seam.now();
    }
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// The value is stored before the broadcast, so a page that reads the status on hearing of it gets
// the new one.
void Community::setStatus(std::atomic<LoadingStatus>& status, std::int64_t widget, LoadingStatus value) {
    status = value;
    broadcastWidget(widget, std::string());
}

// Gives the addresses of the owning pointers, since a catalog may be null or be replaced. Call it
// with `m_mutex` held and keep the order in step with `Slot::kWidgets`.
std::vector<std::unique_ptr<UserCatalog>*> Community::catalogs() {
    return {&m_searched, &m_random, &m_favorite, &m_blocked};
}

// ---- read side ----

std::string Community::getSearchedCatalogJsonString() const {
    // The text is built under the lock, so no answer can change the catalog halfway through; the
    // other catalog getters do the same.
    std::lock_guard<std::mutex> lock(m_mutex);
    return jsonOf(m_searched);
}

std::string Community::getRandomCatalogJsonString() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return jsonOf(m_random);
}

std::string Community::getFavoriteUserCatalogJsonString() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return jsonOf(m_favorite);
}

std::string Community::getBlockedUserCatalogJsonString() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return jsonOf(m_blocked);
}

// Returns a copy, because the cache entry may be replaced or erased as soon as the lock is
// released.
std::optional<User> Community::getUser(const std::string& user_id) const {
    if (user_id.empty()) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_cache.find(std::string_view(user_id));
    return found == m_cache.end() ? std::nullopt : std::optional<User>(*found);
}

std::string Community::getUserJsonString(const std::string& user_id) const {
    if (user_id.empty()) {
        return {};
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_cache.find(std::string_view(user_id));
    return found == m_cache.end() ? std::string() : JsonSerializer::serialize(*found);
}

std::int32_t Community::getReportReasonValidation() const {
    return m_reason_validation;
}

std::int32_t Community::getReportDetailsValidation() const {
    return m_details_validation;
}

// This is also true right after `forgetUser`, before any text was validated; `reportUser` checks
// its parameter itself.
bool Community::canReport() const {
    return m_reason_validation == 0 && m_details_validation == 0;
}

std::int64_t Community::getPage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filter.page;
}

// ---- search ----

void Community::setQuery(const std::string& query) {
    m_filter.query = query;
    broadcastWidget(Widget::query, std::string());
}

void Community::setPage(std::int64_t page) {
    {
        // The inner block ends before the broadcast. A listener called at once that reads the page
        // would otherwise lock a mutex its own thread already holds.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filter.page = page;
    }
    broadcastWidget(Widget::page, std::string());
}

// With three pages in total, page 2 still lets a next search through and page 3 does not. While no
// result is held this is false, so a next search is not blocked.
bool Community::isAllSearched() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searched && m_filter.page >= m_searched->meta.totalPages;
}

void Community::search(bool next) {
    if (m_filter.query.empty() || (next && isAllSearched())) {
        return;
    }
    const auto access = m_access.lock();
    if (!access) {
        return;
    }
    const std::int64_t page = next ? getPage() + 1 : 1;
    // The page moves on before the answer is there, so a refused, failed or undecodable request
    // has to take it back through `rewindPage`.
    setPage(page);
    const UserSearchParameter parameter{m_filter.query, page, kPageSize};
    setStatus(m_searched_status, Widget::searchedStatus, LoadingStatus::loading);
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    const bool queued = access->searchUsers(parameter, [weak, generation, page](const WebResponse& response) {
        const auto self = weak.lock();
        return self && self->handleSearch(generation, page, response);
    });
    if (!queued) {
        rewindPage(page);
        setStatus(m_searched_status, Widget::searchedStatus, LoadingStatus::idle);
    }
}

// Takes back the page of a request that brought nothing. When page 3 fails after pages 1 and 2
// were stored, the filter returns to 2, the page of the last stored answer. Without a stored
// answer it returns to 0, so that the next search asks for page 1.
void Community::rewindPage(std::int64_t failed_page) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The filter has moved on, for example to page 1 of a new search while page 3 of the old
        // one failed; the newer page must stay.
        if (m_filter.page != failed_page) {
            return;
        }
        m_filter.page = m_searched ? m_searched->meta.page : 0;
    }
    broadcastWidget(Widget::page, std::string());
}

bool Community::handleSearch(std::uint64_t generation, std::int64_t page, const WebResponse& response) {
    // The request was made before the login was lost, so its answer belongs to the previous user.
    // It leaves the status alone, which `forgetUser` has already set to idle.
    if (!isCurrent(generation)) {
        return false;
    }
    if (!isSuccess(response)) {
        rewindPage(page);
        setStatus(m_searched_status, Widget::searchedStatus, LoadingStatus::idle);
        return false;
    }
    // Decoding needs no shared state and runs before the lock is taken, so a long body does not
    // hold up readers.
    std::unique_ptr<UserCatalog> answer = decodeCatalog(response.body);
    if (!answer) {
        rewindPage(page);
        setStatus(m_searched_status, Widget::searchedStatus, LoadingStatus::idle);
        return true;
    }
    bool changed = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The page number in the answer decides, not the one asked for: page 1 replaces the list,
        // any other page is appended. The meta data is replaced in both cases, so `isAllSearched`
        // works with the totals of the latest stored answer.
        if (answer->meta.page == 1) {
            m_searched = std::move(answer);
        } else if (m_searched) {
            m_searched->meta = answer->meta;
            std::move(answer->users.begin(), answer->users.end(), std::back_inserter(m_searched->users));
        } else {
            changed = false;  // the search was cleared while this page was on its way
        }
    }
    if (changed) {
        broadcastWidget(Widget::searchedCatalog, std::string());
    }
    setStatus(m_searched_status, Widget::searchedStatus, LoadingStatus::idle);
    return true;
}

void Community::clearSearchContext() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filter.clearContext();
        m_searched.reset();
    }
    broadcastWidget(Widget::searchedCatalog, std::string());
}

void Community::searchRandom() {
    const auto access = m_access.lock();
    if (!access) {
        return;
    }
    setStatus(m_random_status, Widget::randomStatus, LoadingStatus::loading);
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    const bool queued =
        access->searchRecommendedUsers(RecommendedUserSearchParameter{m_random_catalog_size},
                                       [weak, generation](const WebResponse& response) {
                                           const auto self = weak.lock();
                                           return self && self->handleRandom(generation, response);
                                       });
    if (!queued) {
        setStatus(m_random_status, Widget::randomStatus, LoadingStatus::idle);
    }
}

bool Community::handleRandom(std::uint64_t generation, const WebResponse& response) {
    if (!isCurrent(generation)) {
        return false;
    }
    if (!isSuccess(response)) {
        setStatus(m_random_status, Widget::randomStatus, LoadingStatus::idle);
        return false;
    }
    std::unique_ptr<UserCatalog> answer = decodeCatalog(response.body);
    std::vector<User> users;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The previous list is replaced even when the body could not be decoded; the catalog is
        // then null and its getter returns the empty text.
        m_random = std::move(answer);
        if (m_random) {
            // The users are copied out because `updateUserCache` locks the same mutex; calling it
            // inside this block would deadlock.
            users = m_random->users;
        }
    }
    broadcastWidget(Widget::randomCatalog, std::string());
    for (const User& user : users) {
        updateUserCache(user);
    }
    setStatus(m_random_status, Widget::randomStatus, LoadingStatus::idle);
    return true;
}

// ---- favourite and blocked users ----

void Community::reloadFavoriteUsers() {
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDelegate() : nullptr;
    if (!profile) {
        return;
    }
    // The download brings only the profile. This flag makes `onProfileUpdated` fetch the list
    // itself, and it is set first so that a notification sent during the call already finds it.
    m_is_favorite_reload = true;
    (void)profile->downloadProfile();  // a refused download leaves the reload pending for the next profile
}

void Community::reloadBlockedUsers() {
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDelegate() : nullptr;
    if (!profile) {
        return;
    }
    // The same hand-over as for favourites, with a flag of its own, so both reloads can be pending
    // at once and be served by one profile update.
    m_is_blocked_reload = true;
    (void)profile->downloadProfile();
}

void Community::onProfileUpdated() {
    if (m_is_favorite_reload) {
        // Cleared before the download, so one request leads to one download and later profile
        // updates do not repeat it.
        m_is_favorite_reload = false;
        downloadBasicProfiles(CatalogType::favorite);
    }
    if (m_is_blocked_reload) {
        m_is_blocked_reload = false;
        downloadBasicProfiles(CatalogType::blocked);
    }
    // Users from the session history are fetched on each profile update, whether or not a reload
    // was pending.
    downloadSessionHistoryUsers();
}

void Community::downloadBasicProfiles(CatalogType type) {
    const bool is_favorite = type == CatalogType::favorite;
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    if (!profile) {
        return;
    }
    // No value and an empty list differ: without a value the held catalog stays as it is, while an
    // empty list replaces it with an empty catalog further down.
    const std::optional<std::vector<std::string>> ids =
        is_favorite ? profile->getFavoriteUsers() : profile->getBlockedUsers();
    const auto access = m_access.lock();
    if (!ids || !access) {
        return;
    }
    std::atomic<LoadingStatus>& status = is_favorite ? m_favorite_status : m_blocked_status;
    const std::int64_t status_widget = is_favorite ? Widget::favoriteStatus : Widget::blockedStatus;
    const std::int64_t catalog_widget = is_favorite ? Widget::favoriteCatalog : Widget::blockedCatalog;
    setStatus(status, status_widget, LoadingStatus::loading);
    // There is nobody to ask the service about, so the empty result is stored at once. The status
    // still passes from loading to idle, as it does with a real answer.
    if (ids->empty()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            (is_favorite ? m_favorite : m_blocked) = std::make_unique<UserCatalog>();
        }
        broadcastWidget(catalog_widget, std::string());
        setStatus(status, status_widget, LoadingStatus::idle);
        return;
    }
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    const bool queued =
        access->downloadBasicProfiles(*ids, [weak, generation, type](const WebResponse& response) {
            const auto self = weak.lock();
            return self && self->handleCatalog(generation, type, response);
        });
    if (!queued) {
        setStatus(status, status_widget, LoadingStatus::idle);
    }
}

bool Community::handleCatalog(std::uint64_t generation, CatalogType type, const WebResponse& response) {
    if (!isCurrent(generation)) {
        return false;
    }
    const bool is_favorite = type == CatalogType::favorite;
    std::atomic<LoadingStatus>& status = is_favorite ? m_favorite_status : m_blocked_status;
    const std::int64_t status_widget = is_favorite ? Widget::favoriteStatus : Widget::blockedStatus;
    if (!isSuccess(response)) {
        setStatus(status, status_widget, LoadingStatus::idle);
        return false;
    }
    std::unique_ptr<UserCatalog> answer = decodeCatalog(response.body);
    std::vector<User> users;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<UserCatalog>& held = is_favorite ? m_favorite : m_blocked;
        held = std::move(answer);
        // Only favourites are copied out, and outside the lock, for the cache update below, which
        // takes the mutex itself.
        if (is_favorite && held) {
            users = held->users;
        }
    }
    broadcastWidget(is_favorite ? Widget::favoriteCatalog : Widget::blockedCatalog, std::string());
    // Blocked users are shown from their list only: they never enter the cache this way.
    for (const User& user : users) {
        updateUserCache(user);
    }
    setStatus(status, status_widget, LoadingStatus::idle);
    return true;
}

bool Community::favorUser(const std::string& user_id, bool favor) {
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    if (const auto dependency = m_dependency.lock()) {
        if (const auto log = dependency->logCreatorDelegate()) {
            // The attempt is logged before the request is made, whatever comes of it.
            log->sendFavoringUser(favor);
        }
    }
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    // The lists change only when a successful answer arrives, so a failed request leaves nothing
    // to undo.
    return access->favorUser(user_id, favor, [weak, generation, user_id, favor](const WebResponse& response) {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation) || !isSuccess(response)) {
            return false;
        }
        self->broadcastWidget(Widget::favored, std::string());
        // Only the favourite flag changes; the absent third argument leaves the blocked flag
        // alone. No list gains or loses an entry: a user no longer favoured stays in the favourite
        // list with the flag off until that list is loaded again.
        self->updateCatalogs(user_id, favor, std::nullopt);
        return true;
    });
}

bool Community::blockUser(const std::string& user_id, bool block) {
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    if (const auto dependency = m_dependency.lock()) {
        if (const auto log = dependency->logCreatorDelegate()) {
            log->sendBlockingUser(block);
        }
    }
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    return access->blockUser(user_id, block, [weak, generation, user_id, block](const WebResponse& response) {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation) || !isSuccess(response)) {
            return false;
        }
        self->broadcastWidget(Widget::blocked, std::string());
        // The counterpart of `favorUser`: here the favourite flag is left alone, and the blocked
        // list keeps its entries until it is loaded again.
        self->updateCatalogs(user_id, std::nullopt, block);
        return true;
    });
}

// ---- reports ----

void Community::validateReportReason(const std::string& text) {
    const bool known = ReportReasonUtility::value(text) != ReportReason::none;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reason_text = text;
    }
    m_reason_validation = known ? TextValidator::valid : TextValidator::patternMismatch;
    broadcastWidget(Widget::reportReason, std::string());
    // Whether a report can be sent depends on both the reason and the details, so each of the two
    // validations announces it besides its own widget.
    broadcastWidget(Widget::canReport, std::string());
}

void Community::validateReportDetails(const std::string& text) {
    const std::int32_t result = TextValidator::validate(text, kMaxReportDetailsBytes);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_details_text = text;
    }
    m_details_validation = result;
    broadcastWidget(Widget::reportDetails, std::string());
    broadcastWidget(Widget::canReport, std::string());
}

// Unreadable text gives no reader and returns false. A report that can be read but lacks its id or
// reason is refused by the overload.
bool Community::reportUser(const std::string& json) {
    const std::unique_ptr<ReportReader> reader = JsonSerializer::deserialize<ReportReader>(json);
    return reader && reportUser(reader->parameter);
}

bool Community::reportUser(const ReportParameter& parameter) {
    // These checks do not rely on the earlier validations, which concern the texts typed on the
    // page and not this parameter.
    if (parameter.userId.empty() || parameter.reason == ReportReason::none) {
        return false;
    }
    // Details beyond the limit never leave: the page was told by the validation, and the service
    // would refuse them anyway.
    if (parameter.details && TextValidator::validate(*parameter.details, kMaxReportDetailsBytes) != 0) {
        return false;
    }
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    return access->reportUser(parameter, [weak, generation](const WebResponse& response) {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation) || !isSuccess(response)) {
            return false;
        }
        self->broadcastWidget(Widget::reported, std::string());
        return true;
    });
}

// ---- the user cache ----

std::unique_ptr<UserCatalog> Community::decodeCatalog(const std::string& text) {
    // The body is read in its `UserCatalogV1` form and converted at once, so the rest of the class
    // handles only `UserCatalog`. Null means the text could not be read, and callers have to test
    // for it.
    const std::unique_ptr<UserCatalogV1> cloud = JsonSerializer::deserialize<UserCatalogV1>(text);
    return cloud ? cloud->userCatalogV2() : nullptr;
}

std::unique_ptr<User> Community::decodeUser(const std::string& text) {
    const std::unique_ptr<UserV1> cloud = JsonSerializer::deserialize<UserV1>(text);
    return cloud ? std::make_unique<User>(cloud->userV2()) : nullptr;
}

// Brings one user into the cache: a record with less detail than the held one is refused, equal
// content only refreshes the fetch time, and anything else replaces the entry and is announced.
// The mutex is released between these steps, so each one looks the entry up again. It must not be
// called with `m_mutex` held.
void Community::updateUserCache(const User& user) {
    const std::string& user_id = user.property.userId;
    if (user_id.empty()) {
        return;
    }
    const std::int32_t level = user.levelOfDetail();
    std::optional<User> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_cache.find(std::string_view(user_id));
        if (found != m_cache.end()) {
            // More detail wins: a held entry of level 1 is kept when a level 0 record from a list
            // arrives. Equal levels go on, so newer content can replace older.
            if (found->levelOfDetail() > level) {
                return;
            }
            // Copied so that it can be serialized after the lock is released, when the entry
            // itself may already be gone.
            held = *found;
        }
    }
    // The comparison runs outside the lock: the texts of a full profile can be long.
    if (held && held->levelOfDetail() == level &&
        JsonSerializer::serialize(*held) == JsonSerializer::serialize(user)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_cache.find(std::string_view(user_id));
        // The entry may have changed during the comparison. If it is gone or has another level,
        // the full replacement below decides.
        if (found != m_cache.end() && found->levelOfDetail() == level) {
            // Elements of a set are const, so the node is taken out, changed and put back. The
            // larger time is kept: held at second 50 and arriving with second 40, the entry stays
            // at 50. Nothing visible changed, so there is no broadcast.
            auto node = m_cache.extract(found);
            node.value().fetchedAt = std::max(node.value().fetchedAt, user.fetchedAt);
            m_cache.insert(std::move(node));
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_cache.find(std::string_view(user_id));
        if (found != m_cache.end()) {
            // Tested again under this lock, because a fuller record may have been stored since the
            // first look.
            if (found->levelOfDetail() > level) {
                return;
            }
            // Inserting into a set leaves an equal element in place, so without the erase the old
            // record would stay and the new one would be lost.
            m_cache.erase(found);
        }
        m_cache.max_load_factor(1.0F);
        m_cache.insert(user);
    }
    broadcastWidget(Widget::user, user_id);
    if (const auto main = broadcaster()) {
        main->postOnMainThread(Notification(Notification::Key::userCacheUpdated, user_id));
    }
    std::vector<std::int64_t> noted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t slot = 0;
        for (std::unique_ptr<UserCatalog>* catalog : catalogs()) {
            if (*catalog) {
                if (User* entry = firstEntry(**catalog, user_id)) {
                    // Each list holds its own copy of the user, so the content is written there
                    // too; otherwise a list would go on showing old data next to the updated user.
                    assignContent(*entry, user);
                    noted.push_back(Slot::kWidgets[slot]);
                }
            }
            // The index also moves past a missing catalog. With no searched catalog, the random
            // one must still find its widget at index 1.
            ++slot;
        }
    }
    for (const std::int64_t widget : noted) {
        broadcastWidget(widget, std::string());
    }
}

// Sets the given flags wherever the user is held and leaves a flag without a value as it is. It
// bypasses `updateUserCache`, so detail level, fetch time and loading state stay untouched.
void Community::updateCatalogs(const std::string& user_id, std::optional<bool> favored,
                               std::optional<bool> blocked) {
    const auto set = [&](User& user) {
        if (favored) {
            user.property.isFavoredByMe = *favored;
        }
        if (blocked) {
            user.property.isBlockedByMe = *blocked;
        }
    };
    std::vector<std::int64_t> noted;
    bool is_cached = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t slot = 0;
        for (std::unique_ptr<UserCatalog>* catalog : catalogs()) {
            if (*catalog) {
                if (User* entry = firstEntry(**catalog, user_id)) {
                    set(*entry);
                    noted.push_back(Slot::kWidgets[slot]);
                }
            }
            ++slot;
        }
        const auto found = m_cache.find(std::string_view(user_id));
        if (found != m_cache.end()) {
            // The node is changed outside the set and goes back under the same id, since the flags
            // are no part of what the entry is found by.
            auto node = m_cache.extract(found);
            set(node.value());
            m_cache.insert(std::move(node));
            is_cached = true;
        }
    }
    for (const std::int64_t widget : noted) {
        broadcastWidget(widget, std::string());
    }
    // `getUser` reads only the cache, so a user found in the lists alone has no record to announce
    // here.
    if (is_cached) {
        broadcastWidget(Widget::user, user_id);
    }
}

// The pointer leads into a held list: the caller keeps `m_mutex` locked and copies the user before
// letting go. A user found in several lists is taken from the first in this order.
const User* Community::findListed(const std::string& user_id) const {
    for (const std::unique_ptr<UserCatalog>* catalog : {&m_searched, &m_random, &m_favorite, &m_blocked}) {
        if (*catalog) {
            const auto& users = (*catalog)->users;
            const auto found = std::find_if(users.begin(), users.end(), [&](const User& user) {
                return user.property.userId == user_id;
            });
            if (found != users.end()) {
                return &*found;
            }
        }
    }
    return nullptr;
}

bool Community::fetchProfile(const std::string& user_id, bool force) {
    if (!force) {
        bool is_fresh = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_cache.find(std::string_view(user_id));
            // Only a level 1 record can spare the download; a record of another level leads to a
            // request however new it is.
            if (found != m_cache.end() && found->levelOfDetail() == 1) {
                // The clock is read with the mutex held, so a clock given through the seam must
                // not call back into a method that locks it.
                const auto age = std::chrono::duration_cast<std::chrono::seconds>(now() - found->fetchedAt);
                // An age of exactly `kFreshSeconds` is already stale. A negative age means the
                // clock was set back since the fetch, and it counts as stale too.
                is_fresh = age.count() >= 0 && age.count() < kFreshSeconds;
            }
        }
        if (is_fresh) {
            // Nothing changed, but the broadcast tells the page that asked that the record is
            // ready to read.
            broadcastWidget(Widget::user, user_id);
            return true;
        }
    }
    return downloadProfile(user_id);
}

bool Community::downloadProfile(const std::string& user_id) {
    // An empty id counts as done: no placeholder enters the cache and no request is made.
    if (user_id.empty()) {
        return true;
    }
    User loading;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_cache.find(std::string_view(user_id));
        if (found != m_cache.end()) {
            loading = *found;
        } else if (const User* listed = findListed(user_id)) {
            // A user shown in a list keeps showing its data while the full profile is on its way.
            loading = *listed;
        } else {
            // A user found nowhere gets a placeholder that counts as existing until an answer
            // without an id says otherwise, see `handleFullProfile`.
            loading.exists = true;
            loading.property.userId = user_id;
            loading.property.updatedAt = 0;
            loading.property.version = -1;
            loading.fetchedAt = now();
        }
    }
    loading.isLoading = true;
    // Stored before the request, so a page can show the user as loading while the answer is on its
    // way.
    updateUserCache(loading);
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    // The callback keeps its own copy of the loading record, so a failed answer can put the
    // earlier data back without looking for it.
    const bool queued =
        access->downloadProfile(user_id, [weak, generation, user_id, loading](const WebResponse& response) {
            const auto self = weak.lock();
            return self && self->handleFullProfile(generation, user_id, loading, response);
        });
    if (!queued) {
        // Nothing is on its way: the record shows the user as it was, not loading.
        User idle = loading;
        idle.isLoading = false;
        updateUserCache(idle);
    }
    return queued;
}

bool Community::handleFullProfile(std::uint64_t generation, const std::string& user_id, User loading,
                                  const WebResponse& response) {
    if (!isCurrent(generation)) {
        return false;
    }
    // A failed request and a body that cannot be decoded both give null and share the way back at
    // the end.
    std::unique_ptr<User> user = isSuccess(response) ? decodeUser(response.body) : nullptr;
    if (user) {
        // A successful answer without an id stands for a user that does not exist. It is stored
        // under the id asked for, since the cache refuses a user without one and the page looks
        // for that id.
        if (user->property.userId.empty()) {
            user->exists = false;
            user->property.userId = user_id;
        }
        updateUserCache(*user);
        // The cache update is silent when the content is equal or the held record has more detail.
        // This broadcast reaches the waiting page in those cases too; after a real change the
        // widget is announced twice.
        broadcastWidget(Widget::user, user_id);
        return true;
    }
    // The record from the time of the request goes back as no longer loading. If a fuller one was
    // stored in the meantime, `updateUserCache` keeps that one.
    loading.isLoading = false;
    updateUserCache(loading);
    broadcastWidget(Widget::user, user_id);
    return false;
}

void Community::downloadSessionHistoryUsers() {
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    const auto history = profile ? profile->getSessionHistory() : nullptr;
    if (!history) {
        return;
    }
    const auto ids = history->allUserIds();  // distinct, in ascending order
    downloadBasicProfiles(std::vector<std::string>(ids.begin(), ids.end()));
}

// Serves the cache: unlike the overload for a catalog type, it shows no loading status and
// replaces no list. Lists change only where `updateUserCache` finds the same user in them.
void Community::downloadBasicProfiles(const std::vector<std::string>& user_ids) {
    const auto access = m_access.lock();
    if (user_ids.empty() || !access) {
        return;
    }
    const std::weak_ptr<Community> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    (void)access->downloadBasicProfiles(user_ids, [weak, generation](const WebResponse& response) {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation) || !isSuccess(response)) {
            return false;
        }
        if (const std::unique_ptr<UserCatalog> catalog = decodeCatalog(response.body)) {
            for (const User& user : catalog->users) {
                self->updateUserCache(user);
            }
        }
        return true;
    });
}

// ---- sign-in changes ----

void Community::forgetUser() {
    // Raised before anything is cleared, so an answer that arrives from here on fails the check. A
    // request made at generation 4 is ignored once this is 5.
    ++m_generation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_searched.reset();
        m_random.reset();
        m_favorite = std::make_unique<UserCatalog>();
        m_blocked = std::make_unique<UserCatalog>();
        m_cache.clear();
        m_filter.clearContext();
        m_reason_text.clear();
        m_details_text.clear();
    }
    // A reload still pending belongs to the user who asked for it and must not start with the next
    // user's profile.
    m_is_favorite_reload = false;
    m_is_blocked_reload = false;
    m_reason_validation = 0;
    m_details_validation = 0;
    // Answers of the old generation return before they reach their status, so one left at loading
    // here would stay there until the next request of its kind.
    for (std::atomic<LoadingStatus>* status :
         {&m_searched_status, &m_random_status, &m_favorite_status, &m_blocked_status}) {
        *status = LoadingStatus::idle;
    }
    // Announced after all the state is cleared, so a page that reads any of these values on the
    // first broadcast finds none of the previous user's data.
    for (const std::int64_t widget :
         {Widget::query, Widget::page, Widget::searchedStatus, Widget::searchedCatalog, Widget::randomStatus,
          Widget::randomCatalog, Widget::favoriteStatus, Widget::favoriteCatalog, Widget::blockedStatus,
          Widget::blockedCatalog, Widget::reportReason, Widget::reportDetails, Widget::canReport}) {
        broadcastWidget(widget, std::string());
    }
}

}  // namespace VELTRANO
