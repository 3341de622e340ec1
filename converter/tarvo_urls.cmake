# Gives the target the web pages set in TARVO_DOWNLOADS_URL and TARVO_BLOG_URL;
# an empty setting keeps the default built into the program.
function(tarvo_urls target)
  foreach(url TARVO_DOWNLOADS_URL TARVO_BLOG_URL)
    if(NOT "${${url}}" STREQUAL "")
      target_compile_definitions(${target} PRIVATE ${url}="${${url}}")
    endif()
  endforeach()
endfunction()
