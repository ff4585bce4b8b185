// The Community service's one table over a recording community: which widget reads or starts what, the
// value types its actions take, and its answers once the community cannot be reached.

#include <CommunityService.h>

#include <CoreContextDataSource.h>
#include <ICommunity.h>
#include <Identifier.h>
#include <ServiceDoubles.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

/** A community that answers fixed values and writes down every call; it never sends anything. */
class Recorded final : public ICommunity {
public:
    void initialize() override {}
    void finalize() override {}
    std::string getSearchedCatalogJsonString() const override { return ""; }
    std::string getRandomCatalogJsonString() const override { return "random"; }
    std::string getFavoriteUserCatalogJsonString() const override { return "favorites"; }
    std::string getBlockedUserCatalogJsonString() const override { return "blocked"; }
    // Any id but "cached" gives the empty text, which lets one test cover a user that is there and
    // one that is not.
    std::string getUserJsonString(const std::string& id) const override {
        return id == "cached" ? "user cached" : "";
    }
    // Both statuses are loading, which widgets 3 and 9 turn into the integer 1 in the table below.
    LoadingStatus getSearchedCatalogStatus() const override { return LoadingStatus::loading; }
    LoadingStatus getFavoriteUsersCatalogStatus() const override { return LoadingStatus::loading; }
    // The two validations differ, 3 here and 2 below, so a service that swapped reason and details
    // would fail the table.
    std::int32_t getReportReasonValidation() const override { return 3; }
    std::int32_t getReportDetailsValidation() const override { return 2; }
    bool canReport() const override { return false; }
    std::string getQuery() const override { return "jam"; }
    std::int64_t getPage() const override { return 4; }

    void setQuery(const std::string& query) override { note("setQuery " + query); }
    void setPage(std::int64_t page) override { note("setPage " + std::to_string(page)); }
    // The flag is written out as a word, so that the table can tell widget 3, which starts with
    // the first page, from widget 4, which asks for the next.
    void search(bool next) override { note(next ? "search next" : "search first"); }
    void searchRandom() override { note("searchRandom"); }
    void clearSearchContext() override { note("clearSearchContext"); }
    void reloadFavoriteUsers() override { note("reloadFavoriteUsers"); }
    void reloadBlockedUsers() override { note("reloadBlockedUsers"); }
    bool favorUser(const std::string& id, bool favor) override {
        // The call is kept as one line with the flag as a digit: id "u" with favor true becomes
        // "favorUser u 1".
        return note("favorUser " + id + (favor ? " 1" : " 0"));
    }
    bool blockUser(const std::string& id, bool block) override {
        return note("blockUser " + id + (block ? " 1" : " 0"));
    }
    bool reportUser(const std::string& json) override { return note("reportUser " + json); }
    bool fetchProfile(const std::string& id, bool force) override {
        return note("fetchProfile " + id + (force ? " 1" : " 0"));
    }
    void validateReportReason(const std::string& text) override { note("validateReportReason " + text); }
    void validateReportDetails(const std::string& text) override { note("validateReportDetails " + text); }

    // Public so that a test can clear it between actions and compare the whole list, which also
    // catches a call too many.
    std::vector<std::string> calls;

private:
    bool note(const std::string& call) {
        calls.push_back(call);
        // Favoring, blocking, reporting and fetching a profile therefore all return false here,
        // and the service is still expected to answer none for them.
        return false;  // the service does not pass this on
    }
};

// The data source and the delegate are the same object, so reads and actions end at one recorder,
// which the test also reaches directly.
class Context final : public veltrano_test::EmptyCoreContext {
public:
    std::shared_ptr<CommunityDataSource> communityDataSource() const override { return recorded; }
    std::shared_ptr<CommunityDelegate> communityDelegate() const override { return recorded; }
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
};

class CommunityServiceTest : public ::testing::Test {
protected:
    void SetUp() override { m_service->setCoreContextDataSource(m_context); }
    std::shared_ptr<Context> m_context = std::make_shared<Context>();
    std::shared_ptr<CommunityService> m_service = std::make_shared<CommunityService>(nullptr, nullptr);
};

TEST_F(CommunityServiceTest, NamesItself) {
    EXPECT_EQ(m_service->id(), "984F751D-1386-46EC-9691-08400952BB52");
    EXPECT_EQ(m_service->id(), Identifier::Service::comunity);
    EXPECT_EQ(m_service->name(), "Community");
    EXPECT_EQ(m_service->version(), "2.0.0");
}

TEST_F(CommunityServiceTest, EveryWidgetAnswersItsValueActionAndAppendix) {
    // A value without content, passed to widgets whose action needs no input and to those that
    // have no action.
    const ServiceValue none;
    struct Case {
        int32_t widget;
        // An empty text is still a value: widgets 6 and 20 read as "" without an error, while
        // widget 4 has no value and answers hasNoValue.
        std::optional<ServiceValue> value;  // nothing: the value error below
        ServiceError value_error;
        ServiceValue act_with;
        ServiceError act_error;
        // Must not be null, since the loop reads its first character to see whether a call is
        // expected.
        const char* call;  // what the act reached; "" for nothing
        ServiceError appendix_error;
    };
    // The rows run from 0 to 21, one id beyond the known widgets 1 to 20 at either end. Values
    // read and values written differ where both exist, such as page 4 read and page 3 set, so an
    // action cannot pass by repeating what was read. Widgets 7 and 11 read 0, as the recorder
    // above overrides no status for the random and blocked lists.
    const Case cases[] = {
        {0, std::nullopt, ServiceError::unknownWidgetId, none, ServiceError::unknownWidgetId, "",
         ServiceError::unknownWidgetId},
        {1, ServiceValue{std::string("jam")}, ServiceError::none, ServiceValue{std::string("a&b")},
         ServiceError::none, "setQuery a&b", ServiceError::hasNoAppendix},
        {2, ServiceValue{int64_t{4}}, ServiceError::none, ServiceValue{int64_t{3}}, ServiceError::none,
         "setPage 3", ServiceError::unimplemented},
        {3, ServiceValue{int64_t{1}}, ServiceError::none, ServiceValue{int64_t{9}}, ServiceError::none,
         "search first", ServiceError::hasNoAppendix},
        {4, std::nullopt, ServiceError::hasNoValue, none, ServiceError::none, "search next",
         ServiceError::hasNoAppendix},
        {5, std::nullopt, ServiceError::hasNoValue, none, ServiceError::none, "clearSearchContext",
         ServiceError::hasNoAppendix},
        {6, ServiceValue{std::string("")}, ServiceError::none, none, ServiceError::hasNoAction, "",
         ServiceError::hasNoAppendix},
        {7, ServiceValue{int64_t{0}}, ServiceError::none, none, ServiceError::none, "searchRandom",
         ServiceError::hasNoAppendix},
        {8, ServiceValue{std::string("random")}, ServiceError::none, none, ServiceError::hasNoAction, "",
         ServiceError::hasNoAppendix},
        {9, ServiceValue{int64_t{1}}, ServiceError::none, none, ServiceError::none, "reloadFavoriteUsers",
         ServiceError::hasNoAppendix},
        {10, ServiceValue{std::string("favorites")}, ServiceError::none, none, ServiceError::hasNoAction, "",
         ServiceError::hasNoAppendix},
        {11, ServiceValue{int64_t{0}}, ServiceError::none, none, ServiceError::none, "reloadBlockedUsers",
         ServiceError::hasNoAppendix},
        {12, ServiceValue{std::string("blocked")}, ServiceError::none, none, ServiceError::hasNoAction, "",
         ServiceError::hasNoAppendix},
        {13, std::nullopt, ServiceError::hasNoValue, ServiceValue{true}, ServiceError::none, "favorUser u 1",
         ServiceError::hasNoAppendix},
        {14, std::nullopt, ServiceError::hasNoValue, ServiceValue{false}, ServiceError::none, "blockUser u 0",
         ServiceError::hasNoAppendix},
        {15, std::nullopt, ServiceError::hasNoValue, ServiceValue{std::string("{}")}, ServiceError::none,
         "reportUser {}", ServiceError::hasNoAppendix},
        {16, ServiceValue{int64_t{3}}, ServiceError::none, ServiceValue{std::string("other")},
         ServiceError::none, "validateReportReason other", ServiceError::hasNoAppendix},
        {17, ServiceValue{int64_t{2}}, ServiceError::none, ServiceValue{std::string("d")}, ServiceError::none,
         "validateReportDetails d", ServiceError::hasNoAppendix},
        {18, ServiceValue{false}, ServiceError::none, none, ServiceError::hasNoAction, "",
         ServiceError::hasNoAppendix},
        {19, std::nullopt, ServiceError::hasNoValue, ServiceValue{true}, ServiceError::none,
         "fetchProfile u 1", ServiceError::hasNoAppendix},
        {20, ServiceValue{std::string("")}, ServiceError::none, none, ServiceError::hasNoAction, "",
         ServiceError::hasNoAppendix},
        {21, std::nullopt, ServiceError::unknownWidgetId, none, ServiceError::unknownWidgetId, "",
         ServiceError::unknownWidgetId},
    };
    for (const Case& c : cases) {
        // Adds the widget id to the message of a failing check, as the rows share the same lines.
        SCOPED_TRACE(c.widget);
        const ServiceValueResult value = m_service->value(c.widget, "u");
        // Both sides are optionals, so a row without a value passes only if the service gives none
        // either.
        EXPECT_EQ(value.value, c.value);
        // A missing error counts as none, which lets the table state an error for each row.
        EXPECT_EQ(value.error.value_or(ServiceError::none), c.value_error);
        // Drops what the row before recorded, so the comparison below sees the calls of this
        // action alone.
        m_context->recorded->calls.clear();
        // The entity id "u" shows up in the recorded call for widgets 13, 14 and 19, which proves
        // that it was handed on. The others record no id.
        EXPECT_EQ(m_service->act(c.widget, "u", c.act_with), c.act_error);
        // An empty text in the table stands for an empty list, not for a list holding one empty
        // call.
        const std::vector<std::string> expected =
            *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(m_context->recorded->calls, expected);
        // An optional without an error never equals a ServiceError, so each widget has to answer
        // its appendix with one. Widget 2 is the exception in kind: it says unimplemented where
        // the other known ones say hasNoAppendix.
        EXPECT_EQ(m_service->appendix(c.widget, "u").error, c.appendix_error);
    }
    // A cached user reads as its JSON, one not cached as the empty text.
    EXPECT_EQ(m_service->value(20, "cached").value, ServiceValue{std::string("user cached")});
}

TEST_F(CommunityServiceTest, ActionsCheckTheirValueTypeAndAFirstPageTakesAnyValue) {
    struct Case {
        int32_t widget;
        ServiceValue wrong;
    };
    // Near misses are refused as well and not converted: the text "2" is no page, the text "true"
    // and the integer 1 are no flags. Widgets 4, 5, 7, 9 and 11 are absent because the table above
    // runs them without any value.
    const Case cases[] = {{1, ServiceValue{int64_t{1}}},
                          {2, ServiceValue{std::string("2")}},
                          {13, ServiceValue{std::string("true")}},
                          {14, ServiceValue{int64_t{1}}},
                          {15, ServiceValue{true}},
                          {16, ServiceValue{}},
                          {17, ServiceValue{1.5}},
                          {19, ServiceValue{std::string("x")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        EXPECT_EQ(m_service->act(c.widget, "u", c.wrong), ServiceError::valueTypeMismatch);
    }
    // Checked once after the loop: the type is tested before the community is called, so none of
    // the eight refused actions left a trace.
    EXPECT_TRUE(m_context->recorded->calls.empty());
    // Widget 3 can be read as an integer, but its action looks at no value: nothing, a number and
    // a text start the same search.
    for (const ServiceValue& any :
         {ServiceValue{}, ServiceValue{int64_t{5}}, ServiceValue{std::string("x")}}) {
        EXPECT_EQ(m_service->act(3, "", any), ServiceError::none);
    }
    // The parentheses choose the count constructor, giving three equal entries, one for each value
    // tried.
    EXPECT_EQ(m_context->recorded->calls, (std::vector<std::string>(3, "search first")));
}

TEST_F(CommunityServiceTest, WithoutTheCommunityEachOperationSaysWhichFailed) {
    // Two ways to lose the community: a context that does not provide one, and no context at all.
    // Both pointers are spelled out as the base type because a braced list needs a single element
    // type.
    for (const std::shared_ptr<CoreContextDataSource>& context :
         {std::shared_ptr<CoreContextDataSource>(std::make_shared<veltrano_test::EmptyCoreContext>()),
          std::shared_ptr<CoreContextDataSource>()}) {
        // Replaces the context that SetUp installed; the recorder is no longer reachable from the
        // service.
        m_service->setCoreContextDataSource(context);
        const ServiceValueResult value = m_service->value(1, "");
        // Stops the test before the error is read below, since reading an empty optional is
        // undefined.
        ASSERT_TRUE(value.error.has_value());
        EXPECT_EQ(value.error->code, 14);
        // The code 14 is shared by the three operations, so the message alone says which of them
        // failed.
        EXPECT_EQ(value.error->message, "ADF09205-F44B-4D96-9799-DF646EB52EF9");
        EXPECT_FALSE(value.value.has_value());
        const ServiceAppendixResult appendix = m_service->appendix(1, "");
        ASSERT_TRUE(appendix.error.has_value());
        EXPECT_EQ(appendix.error->code, 14);
        EXPECT_EQ(appendix.error->message, "91580CAE-6AF8-414C-8A97-DAF39BF7F19F");
        // Widget 3 takes any value, so the empty one cannot cause a type mismatch that would hide
        // the error expected here.
        const ServiceError act = m_service->act(3, "", ServiceValue{});
        EXPECT_EQ(act.code, 14);
        EXPECT_EQ(act.message, "A38183E5-A6E9-4548-A7C9-51ABB2945345");
    }
}

}  // namespace
