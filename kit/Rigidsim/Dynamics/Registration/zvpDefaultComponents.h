#pragma once

// The kit's default product features: the components a program gets when it
// names no product-features function of its own (zvBaseSystem::init runs it).

/// Requests the discrete, continuous and multithreaded simulations and the
/// sweep, tree and 32-bit tree broadphases, in that order.
void zvpRequestDefaultComponents();
