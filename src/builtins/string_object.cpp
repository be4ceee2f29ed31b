// string_object.cpp - (being written)
