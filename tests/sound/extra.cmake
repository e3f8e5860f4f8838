# The engine application in the sound frame tests loads the picture-loader module.
add_dependencies(test_sound loader)
