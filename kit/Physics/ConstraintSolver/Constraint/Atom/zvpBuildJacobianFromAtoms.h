#pragma once

// The atom walk: turns a constraint's atom list into its Jacobian schemas,
// one header first, and moves the results cursors over the results each atom
// owns. Contact atoms go to the contact-group builder instead.

#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>

struct zvpConstraintAtom;

/// Appends the header and the schemas of every atom in the first sizeOfAllAtoms bytes at atoms.
void zvpBuildJacobianFromAtoms(const zvpConstraintAtom* atoms, int sizeOfAllAtoms, const zvpConstraintQueryIn& in,
                               zvpConstraintQueryOut& out);
