// The News service's one table over recording providers: which widget reads or starts what, the value
// types its actions take, and its answers once the core context is gone.

#include <NewsService.h>

#include <CoreContextDataSource.h>
#include <IAdsProvider.h>
#include <INewsProvider.h>
#include <IPromotionHolder.h>
#include <Identifier.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// News, ads and promotions that answer fixed values and write down every call.
class Recorded final : public INewsProvider, public IAdsProvider, public IPromotionHolder {
public:
    // Every getter answers a constant without touching calls, which is why the value test can
    // demand an empty list at its end. The statuses alternate, news loading, ads idle, promotions
    // loading, self promotions idle, so a service that read its neighbour's status would give 0
    // where 1 is expected, or the reverse.
    std::string getNewsJsonString() const override { return "news"; }
    LoadingStatus getNewsStatus() const override { return LoadingStatus::loading; }
    bool fetchNews(bool force) override { return note("fetchNews", force); }
    std::string getAdsJsonString() const override { return "ads"; }
    LoadingStatus getAdsStatus() const override { return LoadingStatus::idle; }
    bool fetchAds(bool force) override { return note("fetchAds", force); }
    void initialize() override {}
    void finalize() override {}
    std::string getPromotionJsonString() const override { return "list"; }
    LoadingStatus getPromotionStatus() const override { return LoadingStatus::loading; }
    // Unsorted and with a duplicate, so that sorting the ids or dropping repeats anywhere on the
    // way to widget 8 changes the answer and fails the test.
    std::vector<std::string> getSelfPromotionIds() const override { return {"b", "a", "b"}; }
    LoadingStatus getSelfPromotionStatus() const override { return LoadingStatus::idle; }
    // The id comes back inside the text, which proves that the entity id reached the provider
    // unchanged: "p/1" gives "details p/1".
    std::string getPromotionDetailsJsonString(const std::string& id) const override {
        return "details " + id;
    }
    LoadingStatus getPromotionRegistrationStatus() const override { return LoadingStatus::loading; }
    std::string getPromotionStatusJsonString(const std::string& id) const override { return "status " + id; }
    bool fetchPromotion(bool force) override { return note("fetchPromotion", force); }
    bool fetchSelfPromotion(bool force) override { return note("fetchSelfPromotion", force); }
    bool fetchPromotionDetails(const std::string& id, bool force) override {
        return note("fetchPromotionDetails " + id, force);
    }
    // Registration has no force flag, so it bypasses note() and writes its own entry. It also
    // returns false, while the action test expects ServiceError::none for it.
    bool registerForPromotion(const std::string& id) override {
        calls.push_back("registerForPromotion " + id);
        return false;
    }
    bool fetchPromotionStatus(const std::string& id, bool force) override {
        return note("fetchPromotionStatus " + id, force);
    }

    // Entries stand in the order the calls came. The action test compares the whole list, so it
    // empties it before each row.
    mutable std::vector<std::string> calls;

private:
    // The flag becomes part of the text: force true gives "fetchNews forced", false gives plain
    // "fetchNews". One string comparison therefore checks the operation, its id and the flag
    // together.
    bool note(const std::string& call, bool force) {
        calls.push_back(call + (force ? " forced" : ""));
        return false;  // the service does not pass this on
    }
};

// A core context in which one Recorded stands behind all six provider accessors, so news, ads and
// promotion calls land in one list and a call to the wrong provider shows up as well. The other
// four accessors answer null.
class Context final : public CoreContextDataSource {
public:
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    std::shared_ptr<NewsProviderDataSource> newsProviderDataSource() const override { return recorded; }
    std::shared_ptr<NewsProviderDelegate> newsProviderDelegate() const override { return recorded; }
    std::shared_ptr<AdsProviderDataSource> adsProviderDataSource() const override { return recorded; }
    std::shared_ptr<AdsProviderDelegate> adsProviderDelegate() const override { return recorded; }
    std::shared_ptr<PromotionHolderDataSource> promotionHolderDataSource() const override { return recorded; }
    std::shared_ptr<PromotionHolderDelegate> promotionHolderDelegate() const override { return recorded; }
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
};

class NewsServiceTest : public ::testing::Test {
protected:
    // The service must not keep the context alive by this call: the last test drops m_context and
    // expects the service to notice that it is gone.
    void SetUp() override { m_service->setCoreContextDataSource(m_context); }
    std::shared_ptr<Context> m_context = std::make_shared<Context>();
    // Both constructor arguments are null because these tests call value, act and appendix
    // directly and look at what they return.
    std::shared_ptr<NewsService> m_service = std::make_shared<NewsService>(nullptr, nullptr);
};

TEST_F(NewsServiceTest, NamesItself) {
    EXPECT_EQ(m_service->id(), "2A8494CD-3DA0-43D5-A6CD-48AAF486A78D");
    EXPECT_EQ(m_service->name(), "News");
    EXPECT_EQ(m_service->version(), "2.0.0");
}

TEST_F(NewsServiceTest, EveryWidgetReadsItsValueOrAnswersWhyNot) {
    // A row sets either a value with ServiceError::none, or no value with the error that explains
    // its absence.
    struct Case {
        int32_t widget;
        std::optional<ServiceValue> value;
        ServiceError error;
    };
    // Statuses arrive as numbers: widget 1 reads getNewsStatus(), which is loading, and answers 1,
    // while widget 3 reads the idle ads status and answers 0. Widgets 9, 12 and 14 are known but
    // have nothing to read. The rows 0, -1 and 15 lie just outside the known range of 1 to 14.
    const Case cases[] = {
        {1, ServiceValue{int64_t{1}}, ServiceError::none},
        {2, ServiceValue{std::string("news")}, ServiceError::none},
        {3, ServiceValue{int64_t{0}}, ServiceError::none},
        {4, ServiceValue{std::string("ads")}, ServiceError::none},
        {5, ServiceValue{int64_t{1}}, ServiceError::none},
        {6, ServiceValue{std::string("list")}, ServiceError::none},
        {7, ServiceValue{int64_t{0}}, ServiceError::none},
        {8, ServiceValue{std::vector<std::string>{"b", "a", "b"}}, ServiceError::none},
        {9, std::nullopt, ServiceError::hasNoValue},
        {10, ServiceValue{std::string("details p/1")}, ServiceError::none},
        {11, ServiceValue{int64_t{1}}, ServiceError::none},
        {12, std::nullopt, ServiceError::hasNoValue},
        {13, ServiceValue{std::string("status p/1")}, ServiceError::none},
        {14, std::nullopt, ServiceError::hasNoValue},
        {0, std::nullopt, ServiceError::unknownWidgetId},
        {-1, std::nullopt, ServiceError::unknownWidgetId},
        {15, std::nullopt, ServiceError::unknownWidgetId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        // The same entity id goes to each widget. Only the rows for 10 and 13 show it in their
        // answer; the others expect the same value whatever the id.
        const ServiceValueResult result = m_service->value(c.widget, "p/1");
        EXPECT_EQ(result.value, c.value);
        // An absent error and an explicit ServiceError::none both count as success here.
        EXPECT_EQ(result.error.value_or(ServiceError::none), c.error);
        // The appendix depends on the range alone: widget 9, which has no value, still answers
        // hasNoAppendix, and widget 15 answers unknownWidgetId.
        EXPECT_EQ(m_service->appendix(c.widget, "p/1").error, c.widget >= 1 && c.widget <= 14
                                                                  ? ServiceError::hasNoAppendix
                                                                  : ServiceError::unknownWidgetId);
    }
    // Checked once after all rows: neither reading a value nor asking for an appendix may start a
    // fetch.
    EXPECT_TRUE(m_context->recorded->calls.empty());
}

TEST_F(NewsServiceTest, ActionsStartTheirOperationWithTheRightValueType) {
    struct Case {
        int32_t widget;
        ServiceValue value;
        ServiceError error;
        const char* call;  // "" for none
    };
    // For the fetching widgets the boolean is the force flag, and the number 1 does not pass for
    // true. Widgets 9 and 12 take their id from the entity argument, hence "fetchPromotionDetails
    // entity forced". Widget 11 takes it from the value instead, so "p1" is registered although
    // the entity is "entity". Rejected rows expect an empty call list, so the checks must come
    // before the provider is reached.
    const Case cases[] = {
        {1, ServiceValue{true}, ServiceError::none, "fetchNews forced"},
        {1, ServiceValue{int64_t{1}}, ServiceError::valueTypeMismatch, ""},
        {3, ServiceValue{false}, ServiceError::none, "fetchAds"},
        {5, ServiceValue{true}, ServiceError::none, "fetchPromotion forced"},
        {7, ServiceValue{false}, ServiceError::none, "fetchSelfPromotion"},
        {9, ServiceValue{true}, ServiceError::none, "fetchPromotionDetails entity forced"},
        {9, ServiceValue{std::string("x")}, ServiceError::valueTypeMismatch, ""},
        {11, ServiceValue{std::string("p1")}, ServiceError::none, "registerForPromotion p1"},
        {11, ServiceValue{true}, ServiceError::valueTypeMismatch, ""},
        {12, ServiceValue{false}, ServiceError::none, "fetchPromotionStatus entity"},
        {2, ServiceValue{true}, ServiceError::hasNoAction, ""},
        {10, ServiceValue{true}, ServiceError::hasNoAction, ""},
        {14, ServiceValue{true}, ServiceError::hasNoAction, ""},
        {15, ServiceValue{true}, ServiceError::unknownWidgetId, ""},
        {0, ServiceValue{true}, ServiceError::unknownWidgetId, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        // Without this the calls of earlier rows would still be in the list, and the comparison
        // with at most one expected call would fail.
        m_context->recorded->calls.clear();
        // The recorder returns false from each operation, yet the accepted rows expect
        // ServiceError::none: act reports that the request was well formed, not whether the
        // provider started anything.
        EXPECT_EQ(m_service->act(c.widget, "entity", c.value), c.error);
        // An empty text must become an empty list. A list holding one empty string would not equal
        // the recorder's empty list.
        const std::vector<std::string> expected =
            std::string(c.call).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call};
        EXPECT_EQ(m_context->recorded->calls, expected);
    }
}

TEST_F(NewsServiceTest, WithTheCoreGoneEveryCallIsAnInternalErrorBeforeTheWidgetIsLookedAt) {
    // The fixture holds the only lasting reference, so this destroys the context while the service
    // still exists.
    m_context.reset();
    // With a context these three would differ: 1 has a value, 9 has none and 15 is unknown.
    // Getting one error for all of them shows that the context is checked first.
    for (const int32_t widget : {1, 9, 15}) {
        SCOPED_TRACE(widget);
        const ServiceValueResult value = m_service->value(widget, "");
        // Asserted, because the next lines dereference the error.
        ASSERT_TRUE(value.error.has_value());
        EXPECT_EQ(value.error->code, 14);
        // The message names the place that failed; value and act carry different ones, so the two
        // can be told apart although both have code 14.
        EXPECT_EQ(value.error->message, "28E1987C-6DEA-4705-8441-794B05633F36");
        const ServiceError act = m_service->act(widget, "", ServiceValue{true});
        EXPECT_EQ(act.code, 14);
        EXPECT_EQ(act.message, "1D5CD6E4-FDAD-47B4-9409-D9B3FFCF6B45");
        // The appendix answer does not need the context: widget 2 gets the same result as it does
        // with the core present.
        EXPECT_EQ(m_service->appendix(2, "").error, ServiceError::hasNoAppendix);
    }
}

}  // namespace
