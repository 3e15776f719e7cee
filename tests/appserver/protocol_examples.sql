-- The rows that the examples of docs/protocol.md show, and a few beside them
-- that the examples' filters must leave out.
INSERT INTO GRUPOFILIAL VALUES ('NORTE', 'Regional Norte'), ('SUL', 'Regional Sul');
INSERT INTO FILIAL VALUES ('0001', 'Porto Alegre - Centro', 'SUL'), ('0002', 'Caxias do Sul', 'SUL'),
                          ('0003', 'Belém', 'NORTE');
INSERT INTO PROCESSOFILIAL VALUES (1, 'FECH-DIA', 'Fechamento diário', 45292, NULL);
INSERT INTO ATIVIDADEFILIAL VALUES (3, 1, 'Conferir caixa', 1), (4, 1, 'Depositar valores', 2);
INSERT INTO OPERADOR VALUES ('ana.souza', 'Ana Souza'), ('bruno.lima', 'Bruno Lima'), ('carla.reis', 'Carla Reis');
INSERT INTO GRUPOPER VALUES ('FI', 'Financeiro');
INSERT INTO RESPATIVFILIAL VALUES (7, '0001', 3, 'ana.souza', NULL), (8, '0001', 4, NULL, 'FI'),
                                  (9, '0001', 3, 'carla.reis', NULL);
-- The last column is the activity's order (NRORDENAATIVIDADE), as ATIVIDADEFILIAL holds it.
INSERT INTO LOGATIVFILIAL VALUES
    -- the row the GetAtividades example shows
    (1, '0001', 3, 7, 46009.375, 46009.4, 'Sem divergências', 'ana.souza', 46009.45, 'bruno.lima', 46009.5,
     'bruno.lima', 46009.5, 1),
    -- not validated
    (2, '0001', 4, 8, 46009.6, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 2),
    -- a responsible outside the example's list
    (3, '0001', 3, 9, 46009.7, 46009.71, 'Conferido', 'carla.reis', 46009.72, 'bruno.lima', 46009.73,
     'bruno.lima', 46009.73, 1),
    -- the next day
    (4, '0001', 3, 7, 46010.375, 46010.4, NULL, 'ana.souza', 46010.45, 'bruno.lima', 46010.5, 'bruno.lima', 46010.5,
     1);
