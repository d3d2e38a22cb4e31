# The client's own data files: terrain heights, font atlas records, the star
# catalogue. No window, GPU or SDL needed, so tools and tests link them alone.
add_library(qnr_client_data STATIC
  terrain.cpp
  graphics/data_file.cpp
  graphics/font_atlas.cpp
  graphics/star_file.cpp
)
target_include_directories(qnr_client_data PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qnr_client_data PUBLIC qnr_common qnr_zstd vessik_record qnr_mesh)
