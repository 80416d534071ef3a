# Tests of the "eyoo" database reader and icon library, the "wz" reader and
# their detection. The "wz" tests run the stand-in export tool.
target_sources(titleshelf_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/eyoo_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eyoo_icon_library_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wz_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eyoo_wz_detection_test.cpp
)
add_dependencies(titleshelf_tests tsb_fake_fbe)
