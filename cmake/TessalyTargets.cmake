# Shared settings for every Tessaly target: warnings as errors and, when asked for, the sanitizers.

add_library(tessaly_options INTERFACE)
target_compile_options(tessaly_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough
  -Wno-missing-field-initializers
  # GCC 12 reports overlapping copies inside std::string's operator+ at -O3 that cannot happen
  # (its bug 105329); the warning would turn plain string concatenation into build failures.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
target_include_directories(tessaly_options INTERFACE
  ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/include)

if(TESSALY_SANITIZE OR TESSALY_BUILD_FUZZERS)
  set(_tessaly_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(tessaly_options INTERFACE ${_tessaly_san})
  target_link_options(tessaly_options INTERFACE ${_tessaly_san})
endif()

# ThreadSanitizer cannot share a program with AddressSanitizer; its tree is a clang tree of its own.
if(TESSALY_THREAD_SANITIZER)
  if(TESSALY_SANITIZE OR TESSALY_BUILD_FUZZERS)
    message(FATAL_ERROR "TESSALY_THREAD_SANITIZER excludes TESSALY_SANITIZE and TESSALY_BUILD_FUZZERS")
  endif()
  # The libraries outside tessaly_options (the unpacker, the raw inflater) take these too.
  set(_tessaly_san -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(tessaly_options INTERFACE ${_tessaly_san})
  target_link_options(tessaly_options INTERFACE ${_tessaly_san})
endif()

# The fuzz targets need libFuzzer's coverage in every library they reach, so the whole tree is then
# compiled for it; only the targets in fuzz/ link libFuzzer's own main.
if(TESSALY_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSALY_BUILD_FUZZERS needs clang (libFuzzer); use the \"fuzz\" preset")
  endif()
  target_compile_options(tessaly_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The code that ships in the setup program is optimised for size in every optimised configuration:
# the package's cabinet must start within the program's first kCabinetSearchLimit bytes
# (packages/PackageLimits.h). It is compiled in sections the linker can drop, with link-time
# optimisation. GCC keeps the optimisation level each function was compiled with through link-time
# optimisation, so -Os at the program's link alone changes nothing: the subsystem libraries are
# compiled for size as well. Their objects keep their ordinary code too (fat objects), so the tools,
# tests and benchmarks link them without link-time optimisation, and the benchmarks measure the code
# that ships. Only the shipped targets take these options (the libraries through tessaly_library,
# the setup program and the unpacker themselves); tests and tools keep the configuration's flags.
set(TESSALY_OPTIMISED_CONFIG "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_library(tessaly_size_options INTERFACE)
target_compile_options(tessaly_size_options INTERFACE
  "$<$<AND:${TESSALY_OPTIMISED_CONFIG},$<COMPILE_LANGUAGE:C,CXX>>:-Os;-ffunction-sections;-fdata-sections;-flto=auto;-ffat-lto-objects>")

# tessaly_library(name SOURCES ... [DEPS ...]): a static library of one subsystem.
function(tessaly_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tessaly_options ${ARG_DEPS} ${ARG_SYSTEM_DEPS}
                        PRIVATE tessaly_size_options)
  set_property(GLOBAL APPEND PROPERTY TESSALY_LIBRARIES ${name})
endfunction()

# tessaly_test(name SOURCES ... DEPS ...): one GoogleTest program, registered with CTest.
function(tessaly_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tessaly_options tessaly_testsupport ${ARG_DEPS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TESSALY_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
