# Export the executables' symbols so that platform::CallStack can name their functions.
target_link_options(platform INTERFACE -rdynamic)
