/*
 * Supplies fixed answers for who is signed in and which language is used, so that runs don't
 * depend on the machine's own settings. Neither class holds any state, so one instance can be
 * shared by several providers.
 */
#pragma once
// The account and system the information benchmarks run as: a signed-in user in Japan, Japanese texts.

#include <AccountDataSource.h>
#include <SystemDataSource.h>

#include <optional>
#include <string>

namespace VELTRANO::bench_information {

class Account final : public AccountDataSource {
public:
    std::string getCountryCode() const override { return "JP"; }
    std::string getUserId() const override { return "u"; }
    std::string getClientId() const override { return "c"; }
    std::string getAccessToken() const override { return ""; }
};

class System final : public SystemDataSource {
public:
    // Platform and app version are reported as unknown; the language is the one optional that
    // carries a value.
    std::optional<Platform> getPlatform() const override { return std::nullopt; }
    std::optional<Language> getLanguage() const override { return Language::japanese; }
    std::optional<Version> getAppVersion() const override { return std::nullopt; }
    std::string getOsVersion() const override { return ""; }
    std::string getI18nTweetTemplate() const override { return ""; }
    std::string getI18nEllipsis() const override { return ""; }
};

}  // namespace VELTRANO::bench_information
