/*
 * Parses settings JSON and checks that the measurement and update addresses are kept only with an
 * https scheme, in any letter case, and a host after it. Trailing slashes are removed, and
 * anything else reads as absent.
 */
#include "service/service_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct AddressCase {
    const char* name;
    const char* written;
    const char* read; // "" where the address counts as absent
};

class ServiceAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ServiceAddress, OnlyHttpsAddressesAreTaken) {
    const AddressCase& c = GetParam();
    // The same text goes into both sections, so both must be read alike.
    nlohmann::json root = {{"measurement", {{"address", c.written}}}, {"update", {{"address", c.written}}}};
    ServiceSettings settings = ParseServiceSettings(root);
    EXPECT_EQ(settings.measurementAddress, c.read);
    EXPECT_EQ(settings.updateAddress, c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServiceAddress,
    testing::Values(AddressCase{"Https", "https://svc.test:8443", "https://svc.test:8443"},
                    AddressCase{"TrailingSlashes", "https://svc.test//", "https://svc.test"},
                    AddressCase{"UpperCaseScheme", "HTTPS://svc.test", "HTTPS://svc.test"},
                    AddressCase{"PlainHttp", "http://svc.test", ""},
                    AddressCase{"SchemeOnly", "https://", ""}, AddressCase{"NoScheme", "svc.test", ""}),
    [](const auto& info) { return info.param.name; });

} // namespace
