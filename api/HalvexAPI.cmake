# HalvexAPI.dll: the receiver interface library, linked from the subsystem
# libraries with the library entry. Exports CreateInstance and the device
# functions undecorated.
if(TARGET halvex_hw AND TARGET halvex_device)
  add_library(HalvexAPI SHARED ${CMAKE_CURRENT_SOURCE_DIR}/hw/libentry.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/hw/deviceexports.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/hw/cohexports.cpp)
  set_target_properties(HalvexAPI PROPERTIES PREFIX "" OUTPUT_NAME HalvexAPI)
  # Resource 211: the 32-bit decoding program HalvexDRM (drm/); resource
  # 201: the FPGA configuration image (hw/).
  target_link_libraries(HalvexAPI PRIVATE halvex_device halvex_hw halvex_dsp halvex_drm_resource halvex_fpga_resource)
  target_include_directories(HalvexAPI PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  # __stdcall exports keep their plain names for GetProcAddress.
  target_link_options(HalvexAPI PRIVATE -Wl,--kill-at)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/apitests)
  endif()
endif()
