// array_object.cpp - (being written)
