// string_object_test.cpp - (being written)
