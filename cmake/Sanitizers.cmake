# PS30_SANITIZE instruments every target of the tree:
#   ON or address  AddressSanitizer and UndefinedBehaviorSanitizer, stopping at the first report
#   thread         ThreadSanitizer
string(TOLOWER "${PS30_SANITIZE}" PS30_SANITIZER_CHOICE)
if(PS30_SANITIZER_CHOICE MATCHES "^(on|address)$")
  set(PS30_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(PS30_SANITIZER_CHOICE STREQUAL "thread")
  set(PS30_SANITIZER_FLAGS -fsanitize=thread)
elseif(NOT PS30_SANITIZER_CHOICE MATCHES "^(off|)$")
  message(FATAL_ERROR "PS30_SANITIZE is OFF, ON, address or thread, not '${PS30_SANITIZE}'")
endif()
if(PS30_SANITIZER_FLAGS)
  add_compile_options(${PS30_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${PS30_SANITIZER_FLAGS})
endif()
