# The export dispatch of the engine base (IRecoverBase::Save and Unsave),
# which needs the writers.
if(TARGET recover_core)
  target_sources(recover_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/RecoverSave.cpp)
  target_link_libraries(recover_core PUBLIC rr_win_serial)
endif()
