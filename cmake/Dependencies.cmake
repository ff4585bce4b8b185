# All dependencies come from Debian packages installed by scripts/setup.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BOTAN2 REQUIRED IMPORTED_TARGET botan-2)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(cereal REQUIRED)
find_package(RapidJSON REQUIRED)

# Botan's, cereal's and RapidJSON's headers are not ours to keep warning-free.
foreach(dep PkgConfig::BOTAN2 PkgConfig::SAMPLERATE PkgConfig::GLIB2)
    get_target_property(dirs ${dep} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
        set_target_properties(${dep} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
    endif()
endforeach()

# picojson is a single header in /usr/include.
add_library(veltrano_picojson INTERFACE)
add_library(veltrano::picojson ALIAS veltrano_picojson)
target_compile_definitions(veltrano_picojson INTERFACE PICOJSON_USE_INT64)

add_library(veltrano_cereal INTERFACE)
add_library(veltrano::cereal ALIAS veltrano_cereal)
target_link_libraries(veltrano_cereal INTERFACE cereal::cereal)

# The WebSocket client: Boost.Beast and Boost.Asio SSL (header-only) over OpenSSL.
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL REQUIRED)

# HTTPS requests of the web client: libcurl, OpenSSL flavour (libcurl4-openssl-dev).
find_package(CURL REQUIRED)

# JACK (jackd2's client library) for the audio path on JACK.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)

# libpipewire, to hold the graph's period when the JACK library is PipeWire's.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
