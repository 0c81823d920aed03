# The layers of the code base, bottom first. Each line names a folder and the folders its sources
# may include besides its own; a folder may name only folders above it in this list, so the
# includes between folders can form no circle. Test files (*_test.cpp) sit on top of everything
# their test binary links: they may also include the folders after "tests:". The test PCs and
# tools live in harness/, which only tests, sweep/, bench/ and frontend/tools/ may include.
set(QV_LAYERS
    "common:"
    "pc/drives: tests: harness pc/dosfs"
    "pc: tests: harness"
    "pc/kernel: pc tests: harness"
    "pc/dosfs: pc/kernel pc pc/drives tests: harness"
    "launcher: pc common tests: harness"
    "ui: pc tests: harness pc/dosfs pc/drives"
    "services: pc tests: harness pc/dosfs pc/drives"
    "convert: pc tests: harness pc/kernel pc/dosfs pc/drives"
    "qvcopy/shared: ui services pc"
    "install: qvcopy/shared ui services convert pc tests: world harness pc/drives"
    "removal: qvcopy/shared ui services convert pc tests: world common harness"
    "qvcopy: install removal qvcopy/shared ui services convert pc common tests: world harness"
    "world: qvcopy qvcopy/shared launcher convert pc/kernel pc pc/drives common tests: harness"
    "frontend/screen: pc tests: harness"
    "frontend/summary: frontend/screen pc/drives"
    "frontend/terminal: frontend/screen pc tests: harness pc/drives"
    "frontend: frontend/screen frontend/summary frontend/terminal world convert pc/dosfs pc/kernel pc pc/drives common tests: harness"
    "harness: frontend frontend/screen frontend/summary frontend/terminal world qvcopy install removal qvcopy/shared ui services convert launcher pc/dosfs pc/kernel pc pc/drives common"
    "frontend/tools: frontend frontend/screen frontend/terminal harness world pc/dosfs pc/kernel pc pc/drives"
    "sweep: harness world pc/dosfs pc/kernel pc pc/drives"
    "bench: frontend frontend/screen frontend/terminal harness world qvcopy/shared convert pc/dosfs pc pc/drives"
    "fuzz: frontend frontend/screen frontend/terminal world services convert pc/dosfs pc pc/drives"
    "web: frontend/screen frontend/summary world pc/dosfs pc/kernel pc pc/drives")

# The libraries' link graph has no circle: every library can be built once all it links are.
# Only the command line and the terminal link ncurses and libpng.
function(qv_check_link_graph)
  get_property(libraries GLOBAL PROPERTY QV_LIBRARIES)
  set(left ${libraries})
  set(done "")
  set(progress TRUE)
  while(left AND progress)
    set(progress FALSE)
    foreach(lib IN LISTS left)
      get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
      set(ready TRUE)
      foreach(link IN LISTS links)
        if(link IN_LIST libraries AND NOT link IN_LIST done)
          set(ready FALSE)
        endif()
        if(link MATCHES "curses|png|PNG" AND NOT lib MATCHES "^qv_(terminal|frontend)$")
          message(FATAL_ERROR "${lib} links ${link}: only the command line and the terminal may")
        endif()
      endforeach()
      if(ready)
        list(APPEND done ${lib})
        list(REMOVE_ITEM left ${lib})
        set(progress TRUE)
      endif()
    endforeach()
  endwhile()
  if(left)
    message(FATAL_ERROR "the libraries ${left} link each other in a circle")
  endif()
endfunction()
