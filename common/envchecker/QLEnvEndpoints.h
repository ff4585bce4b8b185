#pragma once

#include <string>

/**
 * The checker's built-in endpoints. None is compiled in: each is a deployment parameter, so that an
 * installation names its own servers and tests point them at loopback stand-ins. An unset one reads as
 * empty, which the checks treat as unreachable.
 *
 *   "envchecker_rs4_uri"         IPv4 reachability endpoint, an https root URL ("/")
 *   "envchecker_rs6_uri"         IPv6 reachability endpoint, an https root URL ("/")
 *   "envchecker_linests_uri"     line-speed endpoint, an https URL with the path "calc_condition"
 *   "envchecker_linests_prm_uri" the line-status parameter file ("comm/static/calc_parameters.json")
 *   "envchecker_upnp_dst"        the host whose route picks the gateway; default: the host of the
 *                                IPv4 reachability endpoint
 *   "portcheck_server_1", "portcheck_server_2"  the port-check servers (UDP port 7275)
 *
 * Any thread.
 */
namespace qlenv {

inline constexpr unsigned short kPortCheckServerPort = 7275;

std::string defaultRs4Uri();
std::string defaultRs6Uri();
std::string defaultLinestsUri();
std::string defaultLinestsPrmUri();
std::string defaultUpnpDestination();
std::string defaultPortCheckServer1();
std::string defaultPortCheckServer2();

/** The host of an absolute URL ("https://[::1]:8443/x" gives "::1"); empty when there is none. */
std::string hostOfUrl(const std::string& url);

}  // namespace qlenv
