// The network as nodal admittance tables, and the stamps that fill them.
#pragma once

#include "analyser/analyser.h"

// The table index of a node number: the nearest integer, halves to even;
// "Subscript out of range" outside 0 to N.
int node_index(const Analyser& a, Real node);
bool node_in_range(const Analyser& a, Real node);

// Creates the node tables (0 to N) and the line table, all zero, empties the
// entry tables, and forgets every stamp, the delayed FET and `highest_node`.
void create_tables(Analyser& a);

void raise_highest_node(Analyser& a, int node);

// Records in `links` (Analyser::node_links) that an element joins nodes i
// and j (table indexes); `part_of` gives the same node for every node of one
// part of the circuit, 0 for ground's.
void join_nodes(std::vector<int>& links, int i, int j);
int part_of(const std::vector<int>& links, int node);

// Adds the admittance y of a two-terminal element between nodes a and b.
void stamp_branch(Analyser& a, StampTable& table, Real node_a, Real node_b, Real y);
// With `wide`, y as the 64-bit path takes it (formed in 64 bits from the
// element's value): with 64-bit minors, into the 64-bit table beside
// `table` instead (a 32-bit table the 64-bit path does not read stays zero).
void stamp_branch(Analyser& a, StampTable& table, Real node_a, Real node_b, Real y, double wide);

// Adds to `work_real` a current gm × (V(c) - V(d)) leaving node p through
// the element and entering node q.
void stamp_vccs(Analyser& a, Real p, Real q, Real c, Real d, Real gm);
void stamp_vccs(Analyser& a, Real p, Real q, Real c, Real d, Real gm, double wide);

// The same four terms into any table, with the nodes as table indexes.
void add_transconductance(NodeTable& table, int p, int q, int c, int d, Real gm);
// Into one of the analyser's stamp tables (conductance_stamps,
// capacitance_stamps, inv_l_stamps), noting the entries it writes, as every
// stamp there must.
void add_transconductance(Analyser& a, StampTable& table, int p, int q, int c, int d, Real gm,
                          double wide);

// Copies the entries the stamps wrote into the packed entry tables, nodes 1
// to `highest_node`, every bit as stamped (a -0 too).
void save_entry_tables(Analyser& a);
