# Third-party libraries, all from Debian packages (see scripts/setup-deps).
# Imported targets carry their include folders as SYSTEM, so their warnings never fail our build.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Lua 5.1, the C++ build: a Lua error unwinds C++ frames instead of longjmp-ing over them.
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1-c++)
add_library(dep::lua ALIAS PkgConfig::LUA51)

# lua-cjson as a static library; it is opened by hand into package.loaded.
find_library(LUA_CJSON_LIB NAMES liblua5.1-cjson.a REQUIRED)
add_library(dep_cjson STATIC IMPORTED GLOBAL)
set_target_properties(dep_cjson PROPERTIES IMPORTED_LOCATION ${LUA_CJSON_LIB})
target_link_libraries(dep_cjson INTERFACE PkgConfig::LUA51 m)
add_library(dep::cjson ALIAS dep_cjson)

find_package(Protobuf REQUIRED)
add_library(dep_protobuf INTERFACE)
target_link_libraries(dep_protobuf INTERFACE protobuf::libprotobuf)
add_library(dep::protobuf ALIAS dep_protobuf)

find_package(Boost 1.74 REQUIRED)
add_library(dep_boost INTERFACE)
target_link_libraries(dep_boost INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(dep_boost INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
add_library(dep::boost ALIAS dep_boost)

pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
add_library(dep::bullet ALIAS PkgConfig::BULLET)

find_package(CURL REQUIRED)
add_library(dep::curl ALIAS CURL::libcurl)

# Loopback HTTP servers of the tests.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(dep::httplib ALIAS PkgConfig::HTTPLIB)

pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(dep::zip ALIAS PkgConfig::LIBZIP)

find_package(ZLIB REQUIRED)
add_library(dep::zlib ALIAS ZLIB::ZLIB)

find_package(OpenSSL REQUIRED)
add_library(dep_crypto INTERFACE)
target_link_libraries(dep_crypto INTERFACE OpenSSL::Crypto)
add_library(dep::crypto ALIAS dep_crypto)
add_library(dep_ssl INTERFACE)
target_link_libraries(dep_ssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
add_library(dep::ssl ALIAS dep_ssl)

find_package(pugixml REQUIRED)
add_library(dep::pugixml ALIAS pugixml::pugixml)

find_package(nlohmann_json REQUIRED)
add_library(dep::json ALIAS nlohmann_json::nlohmann_json)

find_package(glm REQUIRED)
add_library(dep::glm ALIAS glm::glm)

find_package(PNG REQUIRED)
add_library(dep::png ALIAS PNG::PNG)

pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
add_library(dep::turbojpeg ALIAS PkgConfig::TURBOJPEG)

find_package(GTest REQUIRED)
if(FISHHOST_BENCH)
  find_package(benchmark REQUIRED)
endif()
