# What `cmake --graphviz` writes (scripts/check-layering reads the link graph): the one whole graph.
# A file per target would be named after the target, and a link group's name is longer than a
# file name may be.
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
