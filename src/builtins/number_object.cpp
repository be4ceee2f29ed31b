// number_object.cpp - (being written)
