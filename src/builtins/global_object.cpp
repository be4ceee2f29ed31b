// global_object.cpp - (being written)
