# Sanitizer builds: -DTAVI_ASAN=ON (address + undefined) or -DTAVI_TSAN=ON (thread).
if(TAVI_ASAN AND TAVI_TSAN)
  message(FATAL_ERROR "TAVI_ASAN and TAVI_TSAN cannot be combined")
endif()
if(TAVI_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(TAVI_SANITIZED=1)
  # Leaks that system libraries keep until exit (see the file).
  set(TAVI_SANITIZER_DEFAULTS ${CMAKE_CURRENT_LIST_DIR}/lsan-defaults.cpp)
endif()
if(TAVI_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(TAVI_SANITIZED=1)
  # Reports from uninstrumented system libraries that programs leave out (see the file).
  set(TAVI_SANITIZER_DEFAULTS ${CMAKE_CURRENT_LIST_DIR}/tsan-defaults.cpp)
endif()

# Fuzz builds instrument every library for coverage, so the entry points see into the core.
if(TAVI_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVI_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
